#!/usr/bin/env bash
# Kills velmora-batch --analysis with SIGKILL at random moments while it writes over an existing
# analysis, ROUNDS times (default 30), and checks after each kill that the analysis is either the
# old one, whole, or the new one, whole: the saved analysis is drawn again and its picture must be
# the old or the new picture to the byte. After the last round one more run writes it whole, and
# no temporary file of it may be left beside it. Takes a few minutes; the test command does not
# run it.
#   scripts/kill-loop.sh [ROUNDS]
# Uses build/batch/velmora-batch (bash scripts/build.sh first).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-30}
batch=$PWD/build/batch/velmora-batch
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A small book for the old analysis, a large one for the new: its save takes long enough to be
# killed in the middle.
python3 - <<'EOF'
import random
random.seed(7)
with open("old.csv", "w") as f:
    for i in range(200):
        f.write("%g;%g\n" % (random.choice([0.5, 1, 2]), round(random.lognormvariate(0, 1), 4)))
with open("new.csv", "w") as f:
    for i in range(1000000):
        f.write("%g;%g\n" % (random.choice([0.5, 1, 1.5, 2]), round(random.lognormvariate(0.5, 1.2), 4)))
EOF
common=(--weight A --content B --bins "0,1;0,2;0,5;1;2;5;10;20")
"$batch" --workbook old.csv "${common[@]}" --analysis old.velmora 2>/dev/null
"$batch" --workbook new.csv "${common[@]}" --analysis new.velmora 2>/dev/null
"$batch" old.velmora --picture old.png 2>/dev/null
"$batch" new.velmora --picture new.png 2>/dev/null
start=$(date +%s%N)
"$batch" --workbook new.csv "${common[@]}" --analysis timed.velmora 2>/dev/null
whole=$(( ($(date +%s%N) - start) / 1000000 ))
echo "kill-loop: a whole run takes ${whole} ms; ${rounds} rounds"

old_kept=0 new_whole=0 lost=0
for ((r = 1; r <= rounds; r++)); do
  cp old.velmora target.velmora
  "$batch" --workbook new.csv "${common[@]}" --analysis target.velmora 2>/dev/null &
  pid=$!
  # Most kills fall in the last third, where the analysis is written.
  delay=$(( whole / 3 + RANDOM % (whole * 2 / 3 + 1) ))
  sleep "$(awk -v ms="$delay" 'BEGIN { printf "%.3f", ms / 1000 }')"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -f drawn.png
  if "$batch" target.velmora --picture drawn.png 2>/dev/null && cmp -s drawn.png old.png; then
    old_kept=$((old_kept + 1))
  elif [[ -f drawn.png ]] && cmp -s drawn.png new.png; then
    new_whole=$((new_whole + 1))
  else
    lost=$((lost + 1))
    echo "kill-loop: round $r after ${delay} ms: the analysis is neither the old nor the new one" >&2
  fi
done
temporaries_before=$(find . -maxdepth 1 -name '.target.velmora.*' | wc -l)
"$batch" --workbook new.csv "${common[@]}" --analysis target.velmora 2>/dev/null
temporaries_after=$(find . -maxdepth 1 -name '.target.velmora.*' | wc -l)
echo "kill-loop: old analysis whole: $old_kept, new analysis whole: $new_whole, neither: $lost"
echo "kill-loop: temporaries left by the kills: $temporaries_before, after the next save: $temporaries_after"
((lost == 0 && temporaries_after == 0))
