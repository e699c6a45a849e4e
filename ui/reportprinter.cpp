/*
 * Gives a printer its landscape layout, then paints the report on one page whose size is read back
 * from the printer.
 */
#include "ui/reportprinter.h"

#include <QPainter>
#include <QPrinter>

#include "platform/convert.h"

namespace report {

void SetUpPrinter(QPrinter& printer, const PageOptions& options) {
    printer.setPageLayout(LandscapeLayout(options));
}

void Print(QPrinter& printer, const PictureInputs& inputs, const ReportContent& content) {
    QPainter painter;
    if (!painter.begin(&printer))
        throw platform::Error(
            QStringLiteral(
                "Принтер «%1» не начал печать. Проверьте, что он включён и доступен, или выберите "
                "другой.")
                .arg(printer.printerName()));
    // Outside full-page mode the painter's origin is already the corner of the printable area, so
    // only the size is used.
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    PaintReport(painter, QRectF(QPointF(0, 0), page.size()), inputs, content);
}

}  // namespace report
