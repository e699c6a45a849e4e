#include "graph/export.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>

#include "platform/convert.h"

namespace graph {

void SavePicture(const QImage& picture, const QString& fileName, const char* format) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw platform::Error(QStringLiteral("Cannot create file \"%1\". %2")
                                  .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    }
    QImageWriter writer(&file, format);
    if (!writer.write(picture)) {
        const QString reason = writer.errorString();
        file.close();
        file.remove();
        throw platform::Error(QStringLiteral("Cannot create file \"%1\". %2")
                                  .arg(QDir::toNativeSeparators(fileName), reason));
    }
}

PictureFile PictureFileFor(const QString& chosen, bool pngFilterChosen) {
    if (chosen.endsWith(".png", Qt::CaseInsensitive)) return {chosen, "png"};
    if (chosen.endsWith(".bmp", Qt::CaseInsensitive)) return {chosen, "bmp"};
    if (pngFilterChosen) return {chosen + ".png", "png"};
    return {chosen + ".BMP", "bmp"};
}

}  // namespace graph
