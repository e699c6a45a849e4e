#pragma once

#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QRgb>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <vector>

class QPainter;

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
    // The size of the cell that TextOut gives the text, in picture pixels.
    virtual QSizeF TextSize(const QString& text) const = 0;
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
    QSizeF TextSize(const QString& text) const override;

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

// A canvas that draws nothing, for a run that neither shows nor saves the picture: the pen and
// the position are kept, and a text has no size. It needs no font.
class NullCanvas : public Canvas {
  public:
    void SetPenColor(QRgb color) override { pen_ = color; }
    QRgb PenColor() const override { return pen_; }
    void MoveTo(int, int) override {}
    void LineTo(int, int) override {}
    void TextOut(int, int, const QString&) override {}
    QSizeF TextSize(const QString&) const override { return {}; }

  private:
    QRgb pen_ = qRgb(0, 0, 0);
};

// The same drawing on any QPainter: the picture's pixel coordinates mapped onto `target`, a
// rectangle in the painter's device coordinates. Whatever falls outside the picture is cut off.
//
// At the picture's own size, on whole device pixels and without antialiasing, every line paints
// exactly the pixels that the bitmap canvas paints. Otherwise a line is a vector shape scaled with
// the picture: a horizontal or vertical line the rectangle of its pixels, any other the path of a
// pixel-sized square from its start pixel to its end pixel. Lines of one colour drawn one after
// another are filled as one shape, so that lines laid side by side into a thick one show no
// seams; the shape is drawn when the colour changes, before a text, at Flush and when the canvas
// goes.
//
// Texts use the font given, on the painter's device: a point size is points on the target, a
// pixel size the device's pixels.
class PainterCanvas : public Canvas {
  public:
    struct Options {
        QRectF target;  // where the picture goes; empty: at the device's origin, unscaled
        QSize picture{BitmapCanvas::kDefaultWidth, BitmapCanvas::kDefaultHeight};
        bool antialias = false;
        QFont font = BitmapCanvas::TextFont();
    };

    PainterCanvas(QPainter& painter, const Options& options);
    ~PainterCanvas() override;
    PainterCanvas(const PainterCanvas&) = delete;
    PainterCanvas& operator=(const PainterCanvas&) = delete;

    void SetPenColor(QRgb color) override;
    QRgb PenColor() const override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void TextOut(int x, int y, const QString& text) override;
    QSizeF TextSize(const QString& text) const override;

    // Draws the lines still held.
    void Flush();
    // True when lines are drawn pixel for pixel as on the bitmap canvas.
    bool PixelExact() const { return exact_; }
    // The cells of the texts written so far, in target coordinates, cut to the picture.
    const std::vector<QRectF>& TextCells() const { return textCells_; }
    // Target units per picture pixel.
    double ScaleX() const { return toTarget_.m11(); }
    double ScaleY() const { return toTarget_.m22(); }

  private:
    QPainter& painter_;
    QSize picture_;
    QRectF target_;
    QTransform base_;      // the painter's own transform when the canvas was made
    QTransform toTarget_;  // picture pixels to target coordinates
    bool antialias_;
    bool exact_;
    QFont font_;
    QRgb pen_ = qRgb(0, 0, 0);
    int penX_ = 0;
    int penY_ = 0;
    QPainterPath held_;  // lines of the pen colour not yet drawn, picture coordinates
    std::vector<QRectF> textCells_;
};

}  // namespace platform
