#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "workbook/value.h"

namespace workbook {

// Every failure of this layer; the text names the file and what was wrong.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Format { Xlsx, Ods, Xls, Csv };

// One workbook opened for reading. The format is found from the file's content.
class Workbook {
public:
    virtual ~Workbook() = default;

    // Opens path (UTF-8). Throws Error when the file cannot be read as a workbook.
    static std::unique_ptr<Workbook> Open(const std::string& path);

    virtual Format FileFormat() const = 0;
    virtual int SheetCount() const = 0;
    // Sheet, row and column count from 1. Throws Error for a sheet the workbook lacks or a
    // row or column outside the sheet's limits. A sheet is read whole when first asked for.
    virtual Value Cell(int sheet, int row, int col) = 0;
    // Releases the file and all memory; later Cell calls throw. Safe to call twice.
    virtual void Close() = 0;
};

}  // namespace workbook
