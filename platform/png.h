#pragma once

#include <QByteArray>
#include <QImage>
#include <optional>

namespace platform {

// An RGB picture (QImage::Format_RGB32) of at most 256 colours as a PNG file with a palette: its
// colours in the order they first appear, row by row, at the smallest bit depth that numbers
// them (1, 2, 4 or 8 bits a pixel), no filter on its rows, zlib's level 3 (as fast as its
// fastest on such pictures, a quarter smaller), and the picture's resolution when it has one.
// Decoded, every pixel has the colour it has in the picture. None for a picture of another format,
// an empty one, or one of more colours: those take Qt's truecolour PNG.
std::optional<QByteArray> PalettePng(const QImage& image);

// An RGB picture (QImage::Format_RGB32) of any colours as a truecolour PNG file of 8 bits a
// channel: each row filtered by the row above it, zlib's level 3, and the picture's
// resolution when it has one. Decoded, every pixel has the colour it has in the picture. None
// for a picture of another format or an empty one.
std::optional<QByteArray> TruecolourPng(const QImage& image);

}  // namespace platform
