#pragma once

#include <QImage>
#include <QString>

namespace graph {

// Writes the picture to `fileName` as a Windows bitmap ("bmp") or a PNG file ("png"), replacing a
// file of that name. A file that cannot be created throws
// platform::Error("Cannot create file \"<name>\". <reason>") and nothing is written.
void SavePicture(const QImage& picture, const QString& fileName, const char* format = "bmp");

// The file that a name from the save dialog stands for, and its format.
struct PictureFile {
    QString name;
    const char* format = "bmp";  // "bmp" or "png"
};

// The name's extension decides first: a name ending in ".png" is a PNG and one ending in ".bmp"
// a bitmap (either in any case), both kept as they stand. Any other name takes the chosen
// filter's format and its extension: ".png" for the PNG filter, ".BMP" for the bitmap one.
PictureFile PictureFileFor(const QString& chosen, bool pngFilterChosen);

}  // namespace graph
