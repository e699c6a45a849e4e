#pragma once

#include "report/report.h"

class QPrinter;

namespace report {

// The printer: sets it to the page, landscape and the margins, then draws one page.
void SetUpPrinter(QPrinter& printer, const PageOptions& options = {});
void Print(QPrinter& printer, const PictureInputs& inputs, const ReportContent& content);

}  // namespace report
