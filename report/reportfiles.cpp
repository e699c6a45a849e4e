// The report as files and on the printer.
#include <QBuffer>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <cmath>
#include <optional>

#include "platform/convert.h"
#include "platform/errors.h"
#include "platform/png.h"
#include "platform/replacefile.h"
#include "report/report.h"

namespace report {

namespace {

QPageSize PageSizeOf(Page page) {
    return QPageSize(page == Page::Letter ? QPageSize::Letter : QPageSize::A4);
}

// Names the document in the file's metadata, which gets a text even when the report is drawn
// without a title line.
QString DocumentTitle(const ReportContent& content) {
    return content.title.isEmpty() ? QStringLiteral("Velmora") : content.title;
}

// The device must already be open. The painter is declared after the generator and so ends first,
// which completes the SVG in the device before the caller commits or reads it.
void PaintSvg(QIODevice& device, const PictureInputs& inputs, const ReportContent& content,
              double scale, bool antialias) {
    const QSizeF natural = NaturalSize(inputs, content);
    // Rounded up so that no edge is cut: 1000.4 wide at scale 1.5 is 1500.6 and gives 1501. The
    // report below is still laid out in the unrounded size, so its scale is not stretched by the
    // rounding.
    const QSize size(static_cast<int>(std::ceil(natural.width() * scale)),
                     static_cast<int>(std::ceil(natural.height() * scale)));
    QSvgGenerator generator;
    generator.setOutputDevice(&device);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    // Sets the physical size that goes with the units: at 96 to the inch, 960 units are 254 mm.
    generator.setResolution(96);
    generator.setTitle(DocumentTitle(content));
    generator.setDescription(ContentAxisTitle(content.unit) + QStringLiteral("; ") +
                             ProbabilityAxisTitle());
    QPainter painter(&generator);
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    PaintReport(painter, QRectF(QPointF(0, 0), QSizeF(natural * scale)), inputs, content,
                antialias);
}

}  // namespace

// The one margin value serves all four sides. The PDF and the printer take their page from here,
// while PageImage works out its pixels itself, so a change to the margins has to be made in both
// places.
QPageLayout LandscapeLayout(const PageOptions& options) {
    const double m = options.marginMillimetres;
    return QPageLayout(PageSizeOf(options.page), QPageLayout::Landscape, QMarginsF(m, m, m, m),
                       QPageLayout::Millimeter);
}

void WriteSvg(const QString& fileName, const PictureInputs& inputs, const ReportContent& content,
              double scale, bool antialias) {
    // Each file is made in memory and then put in the place of the old one whole (see
    // platform::ReplaceFile): a full disk fails the save with its cause, and the old file stays.
    platform::ReplaceFile(fileName, SvgData(inputs, content, scale, antialias));
}

QByteArray SvgData(const PictureInputs& inputs, const ReportContent& content, double scale,
                   bool antialias) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    PaintSvg(buffer, inputs, content, scale, antialias);
    return data;
}

void WritePdf(const QString& fileName, const PictureInputs& inputs, const ReportContent& content,
              const PageOptions& options) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageLayout(LandscapeLayout(options));
        writer.setResolution(600);
        writer.setTitle(DocumentTitle(content));
        writer.setCreator(QStringLiteral("Velmora"));
        QPainter painter(&writer);
        PaintReport(painter, QRectF(0, 0, writer.width(), writer.height()), inputs, content);
    }
    platform::ReplaceFile(fileName, bytes);
}

QImage PageImage(const PictureInputs& inputs, const ReportContent& content,
                 const PageOptions& options) {
    const int dpi = options.dotsPerInch;
    // From the page's own measure (millimetres for A4, inches for Letter), not from points
    // rounded: A4 at 300 dpi is 3508 x 2480.
    const QSizeF millimetres = PageSizeOf(options.page).size(QPageSize::Millimeter);
    // At 150 dpi the 297 mm side of A4 is 1753.9, so 1754 pixels, and the 210 mm side is 1240.
    auto pixels = [dpi](double mm) { return static_cast<int>(std::lround(mm / 25.4 * dpi)); };
    // The page size is upright, so its height becomes the image's width to turn the page to
    // landscape.
    QImage image(pixels(millimetres.height()), pixels(millimetres.width()), QImage::Format_RGB32);
    image.fill(Qt::white);
    const int dotsPerMetre = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    // An image has no margins of its own, so they are taken off the drawing area here: 10 mm at
    // 300 dpi is about 118.1 pixels, left unrounded.
    const double margin = options.marginMillimetres / 25.4 * dpi;
    QPainter painter(&image);
    PaintReport(painter, QRectF(image.rect()).adjusted(margin, margin, -margin, -margin), inputs,
                content);
    return image;
}

void WritePng(const QString& fileName, const PictureInputs& inputs, const ReportContent& content,
              const PageOptions& options) {
    const QImage image = PageImage(inputs, content, options);
    // Its antialiased texts give a page over a thousand colours: truecolour, each row less the
    // one above, which a page white for the most part makes mostly zeros. A 300 dpi A4 page is
    // written in less than half the time of Qt's writer at its fastest, for a file about as
    // large (under 1 MB).
    if (const std::optional<QByteArray> png = platform::TruecolourPng(image)) {
        platform::ReplaceFile(fileName, *png);
        return;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        throw platform::Error(platform::CannotWriteFileMessage(fileName, writer.errorString()));
    platform::ReplaceFile(fileName, bytes);
}

}  // namespace report
