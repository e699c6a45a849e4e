// velmora_plain_scan FILE.xlsx: the floor of reading an .xlsx sheet as a whole command. Inflates
// xl/worksheets/sheet1.xml, reads the number of each "<v>" and prints how many there were and
// their sum; the whole-command times of the batch are compared with it.
#include "bench/plain_scan.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora_plain_scan FILE.xlsx\n");
        return 2;
    }
    bench::PlainScan scan;
    if (!bench::InflateSheet(argv[1], [&](const char* p, size_t n) { scan.Feed(p, n); }) ||
        !scan.Finish()) {
        std::fprintf(stderr, "velmora_plain_scan: cannot read the sheet of %s\n", argv[1]);
        return 1;
    }
    std::printf("%zu numbers, sum %.17g\n", scan.count, scan.sum);
    return 0;
}
