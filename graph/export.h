#pragma once

#include <QImage>
#include <QString>

namespace graph {

// Writes the picture to `fileName` as a Windows bitmap ("bmp") or a PNG file ("png"), replacing a
// file of that name. A file that cannot be created throws
// platform::Error("Cannot create file \"<name>\". <reason>") and nothing is written.
void SavePicture(const QImage& picture, const QString& fileName, const char* format = "bmp");

}  // namespace graph
