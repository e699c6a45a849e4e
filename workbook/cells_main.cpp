// velmora-cells FILE: prints every non-empty cell of every sheet of FILE as the import reads it.

#include <iostream>

#include "workbook/cells_tool.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: velmora-cells FILE\n";
        return 2;
    }
    return workbook::RunCellsTool(argv[1], std::cout, std::cerr);
}
