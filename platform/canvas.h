#pragma once

#include <QImage>
#include <QRgb>
#include <QString>

namespace platform {

// The few drawing operations the picture needs.
class Canvas {
  public:
    virtual ~Canvas() = default;
    virtual void SetPenColor(QRgb color) = 0;  // stays in force until set again
    virtual QRgb PenColor() const = 0;
    virtual void MoveTo(int x, int y) = 0;  // sets the current position, draws nothing
    // One pixel wide line in the pen colour from the current position to (x, y): the start pixel
    // is painted, the end pixel is not; a line to the current position paints nothing.
    // (x, y) becomes the current position. Pixels outside the bitmap are clipped.
    virtual void LineTo(int x, int y) = 0;
    // Black text, top-left at (x, y), on an opaque white cell of the text's size.
    virtual void TextOut(int x, int y, const QString& text) = 0;
};

// A canvas on an RGB bitmap (870 x 720 for the graph picture), white when made.
class BitmapCanvas : public Canvas {
  public:
    static constexpr int kDefaultWidth = 870;
    static constexpr int kDefaultHeight = 720;

    explicit BitmapCanvas(int width = kDefaultWidth, int height = kDefaultHeight);

    void SetPenColor(QRgb color) override;
    QRgb PenColor() const override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void TextOut(int x, int y, const QString& text) override;

    int PenX() const { return penX_; }
    int PenY() const { return penY_; }
    const QImage& Image() const { return image_; }
    QImage& Image() { return image_; }

    // The font every canvas writes with: DejaVu Sans at a fixed pixel size (13-pixel line).
    static QFont TextFont();

  private:
    QImage image_;
    QRgb pen_ = qRgb(0, 0, 0);
    int penX_ = 0;
    int penY_ = 0;
};

}  // namespace platform
