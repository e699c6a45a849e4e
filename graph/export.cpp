#include "graph/export.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>

#include "platform/convert.h"
#include "platform/errors.h"
#include "platform/replacefile.h"

namespace graph {

void SavePicture(const QImage& picture, const QString& fileName, const char* format) {
    // Encoded in memory first, so that a failed write is the file's and names its cause (the
    // encoder, writing to a file, says only "Unknown error"); then written beside the file and
    // put in its place only when complete: a failed write leaves a file that was there as it was.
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
