#pragma once

// The readers, each given a file whose content showed its format.

#include <memory>
#include <string>

#include "workbook/workbook.h"

namespace workbook::detail {

class ZipArchive;

// A zip archive: .xlsx or .ods by its parts, else not a workbook.
std::unique_ptr<Workbook> OpenZipBook(const std::string& path, ReadProgress progress);
std::unique_ptr<Workbook> OpenXlsxBook(const std::string& path, std::unique_ptr<ZipArchive> zip,
                                       ReadProgress progress);
std::unique_ptr<Workbook> OpenOdsBook(const std::string& path, std::unique_ptr<ZipArchive> zip,
                                      ReadProgress progress);
// A compound file: .xls (BIFF8 or BIFF5).
std::unique_ptr<Workbook> OpenXlsBook(const std::string& path, ReadProgress progress);
// Text, the file's whole content: a GeoEAS file or a table of numbers separated by blanks when
// its first lines show one, else a .csv.
std::unique_ptr<Workbook> OpenTextBook(const std::string& path, std::string content,
                                       ReadProgress progress);
std::unique_ptr<Workbook> OpenCsvBook(const std::string& path, std::string content,
                                      ReadProgress progress);

}  // namespace workbook::detail
