#include "graph/export.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <optional>

#include "platform/convert.h"
#include "platform/errors.h"
#include "platform/png.h"
#include "platform/replacefile.h"

namespace graph {

void SavePicture(const QImage& picture, const QString& fileName, const char* format) {
    // Encoded in memory first, so that a failed write is the file's and names its cause (the
    // encoder, writing to a file, says only "Unknown error"); then written beside the file and
    // put in its place only when complete: a failed write leaves a file that was there as it was.
    // A PNG of the picture's few colours has a palette: exact, a fraction of the size and the
    // time of Qt's truecolour file.
    if (qstricmp(format, "png") == 0) {
        if (const std::optional<QByteArray> png = platform::PalettePng(picture)) {
            platform::ReplaceFile(fileName, *png);
            return;
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(picture))
        throw platform::Error(platform::CannotWriteFileMessage(fileName, writer.errorString()));
    platform::ReplaceFile(fileName, bytes);
}

PictureFile PictureFileFor(const QString& chosen, bool pngFilterChosen) {
    if (chosen.endsWith(".png", Qt::CaseInsensitive)) return {chosen, "png"};
    if (chosen.endsWith(".bmp", Qt::CaseInsensitive)) return {chosen, "bmp"};
    if (pngFilterChosen) return {chosen + ".png", "png"};
    return {chosen + ".BMP", "bmp"};
}

}  // namespace graph
