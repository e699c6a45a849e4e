#include "graph/export.h"

#include <QDir>
#include <QImageWriter>
#include <QSaveFile>

#include "platform/convert.h"
#include "platform/errors.h"

namespace graph {

void SavePicture(const QImage& picture, const QString& fileName, const char* format) {
    // Written beside the file and put in its place only when complete: a failed write leaves a
    // file that was there as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw platform::Error(platform::CannotWriteFileMessage(fileName, file.errorString()));
    QImageWriter writer(&file, format);
    if (!writer.write(picture)) {
        const QString reason = writer.errorString();
        file.cancelWriting();
        throw platform::Error(platform::CannotWriteFileMessage(fileName, reason));
    }
    if (!file.commit())
        throw platform::Error(platform::CannotWriteFileMessage(fileName, file.errorString()));
}

PictureFile PictureFileFor(const QString& chosen, bool pngFilterChosen) {
    if (chosen.endsWith(".png", Qt::CaseInsensitive)) return {chosen, "png"};
    if (chosen.endsWith(".bmp", Qt::CaseInsensitive)) return {chosen, "bmp"};
    if (pngFilterChosen) return {chosen + ".png", "png"};
    return {chosen + ".BMP", "bmp"};
}

}  // namespace graph
