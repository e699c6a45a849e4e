#!/usr/bin/env bash
# Writes the corpus files of analyses whose counts, plot area or mouse positions do not fit:
# copies of the corpus's filled analysis, each altered in one way with the sqlite3 shell. The
# program refuses each; the fuzz harness starts from them to reach the restore and the redraw.
#   fuzz/damaged_counts.sh
set -euo pipefail
cd "$(dirname "$0")/corpus/analysis_file"
damage() {
  cp filled.velmora "$1"
  sqlite3 "$1" "$2"
}
# A grid of 2^31 - 1 rows and no column.
damage rows-without-columns.velmora "UPDATE grids SET col_count = 0, row_count = 2147483647
  WHERE dataset = 1 AND grid = 'data'; DELETE FROM grid_columns WHERE dataset = 1 AND grid = 'data'"
# A drag band from -2^31 to 2^31 - 1 in a drawn picture.
damage drag-band.velmora "UPDATE fields SET value = 1 WHERE name IN ('DragPhase', 'ApproxOnGeneral');
  UPDATE fields SET value = 800 WHERE name = 'GraphWidth';
  UPDATE fields SET value = 700 WHERE name = 'GraphHeight';
  UPDATE fields SET value = -2147483648 WHERE name = 'DragStartX';
  UPDATE fields SET value = 2147483647 WHERE name = 'DragCurrentX'"
# A plot area of 2^31 - 1 squared, the graph window hidden.
damage graph-size.velmora "UPDATE fields SET value = 2147483647 WHERE name IN ('GraphWidth', 'GraphHeight');
  UPDATE meta SET value = 0 WHERE key = 'graph_shown'"
# Bin and selection counts that would size arrays of gigabytes.
damage bin-count.velmora "UPDATE fields SET value = 2147483647 WHERE name = 'BinCount1';
  UPDATE fields SET value = 200000000 WHERE name = 'BinCount2'"
damage selection-count.velmora "UPDATE fields SET value = 2147483647 WHERE name = 'SelectionCount'"
