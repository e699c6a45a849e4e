#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "graph/graphdata.h"
#include "graph/mixturelayer.h"
#include "graph/splitlayer.h"
#include "graph/topcutlayer.h"
#include "platform/canvas.h"

class QCheckBox;
class QPushButton;
class QScrollArea;
class QTimer;
class TForm2;
class TForm3;
namespace core {
class DragMachine;
}

namespace graph {

// What the graph window reads and fires outside itself: the main state, the points window, the
// sample check boxes of the main window, the texts of its graph controls and the
// approximation step.
struct GraphLinks {
    MainState* state = nullptr;
    TForm3* points = nullptr;
    QCheckBox* sample1Box = nullptr;  // "Выборка 1"
    QCheckBox* sample2Box = nullptr;  // "Выборка 2"
    std::function<ControlTexts()> controlTexts;
    std::function<void()> approximate;                 // fired after every release on the picture
    std::function<void()> selectionsChanged;           // told after Delete took selections away
    std::function<void()> deleteSelections;            // Delete: the ticked samples' selections
    std::function<bool()> undoSegment;                 // Ctrl+Z: false when nothing was drawn
    std::function<std::optional<SplitLayer>()> split;  // a split to draw over the points
    std::function<std::optional<MixtureLayer>()> mixture;  // a mixture to draw with them
    std::function<std::optional<TopCutLayer>()> topCut;    // a cap applied, drawn last
    QWidget* mainWindow = nullptr;                         // the graph window opens beside it
    std::function<void()> openReport;                      // "Отчёт..."
    std::function<void()> copyPicture;                     // "Копировать" and Ctrl+C
};

// Where the graph window goes when it first opens, and where the main window goes to make room
// for it. In this order: right of the main window, or left of it, where it fits whole; else the
// main window moves left (keeping its height on the screen) just as far as it takes for both to
// fit side by side, or to the left edge when even that leaves less than the whole width, as long
// as at least `minimumWidth` pixels remain for the graph window, which is then narrower (its
// picture scrolls); else the graph window goes to the screen's right edge over the main window.
// Never larger than the available area. `mainFrame` is the main window's frame, `frameExtra`
// what the window system adds around a window's client area, `wanted` the client size.
struct GraphWindowLayout {
    QPoint mainTopLeft;  // the main window's frame position (unchanged when it need not move)
    QPoint topLeft;      // the graph window's frame position
    QSize size;          // the graph window's client size
    bool operator==(const GraphWindowLayout&) const = default;
};
GraphWindowLayout GraphWindowPlace(const QRect& available, const QRect& mainFrame,
                                   const QSize& frameExtra, const QSize& wanted,
                                   int minimumWidth = 480);

// The picture control: shows the graph picture unstretched at its own origin, so a mouse
// position on it is a pixel of the picture, and passes the mouse to the graph window.
class GraphImage : public QWidget {
    Q_OBJECT
  public:
    explicit GraphImage(TForm2* window);
    void SetPicture(const QImage* picture) { picture_ = picture; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    TForm2* window_;
    const QImage* picture_ = nullptr;
};

}  // namespace graph

// The graph window: one picture, redrawn from the program's state by its timer. Closing it only
// hides it; the next graph build shows it again.
class TForm2 : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kIdleInterval = 5000;
    static constexpr int kDragInterval = 1;
    static constexpr int kReleaseInterval = 2000;

    // `fields`: the graph window's fields, kept by the workspace the windows share.
    explicit TForm2(graph::GraphFields& fields, QWidget* parent = nullptr);
    ~TForm2() override;

    graph::GraphFields& Fields() { return fields_; }
    const graph::GraphFields& Fields() const { return fields_; }

    void FormCreate();

    // The graph window preparation that both graph builders run first: standard plot size,
    // shown in front, window and picture sized, picture cleared, the first redraw at once.
    void GraphPreparation();

    // The redraw, at every tick of Timer1.
    void Timer1Timer();

    // Mouse on the picture (pixel positions) and keys on the window.
    void Image1MouseDown(int x, int y);
    void Image1MouseMove(int x, int y);
    void Image1MouseUp(int x, int y);
    void FormKeyDown(int key);
    // Ctrl+Z: takes back the newest segment still drawn, of any data set.
    void UndoLastSegment();

    // The picture; made white at the picture control's size on first use.
    platform::BitmapCanvas& GraphCanvas();
    // Shows on screen what was drawn on the picture.
    void ShowPicture();

    // The screen area the window keeps inside: the available area of its screen. The off-screen
    // platform has no real screen (its nominal one is smaller than the window), so there the
    // window keeps its size unless a test sets an area.
    static void SetScreenAreaForTests(std::optional<QRect> area);

    // Sets the timer's interval; storing the interval it already has changes nothing, another
    // one restarts its countdown.
    void SetTimerInterval(int milliseconds);

    // Whether the window has its place (beside the main window, or where it was last time), and
    // putting it where it was in the last run: it then opens there.
    bool Placed() const { return placed_; }
    void PlaceAt(const QPoint& topLeft) {
        move(topLeft);
        placed_ = true;
    }

    graph::GraphLinks Links;
    graph::GraphImage* Image1;
    // Holds the picture; it scrolls when the window is smaller than the picture.
    QScrollArea* ImageScroller;
    // Under the picture, right-aligned: "Копировать" (the picture to the clipboard, also Ctrl+C)
    // and "Отчёт...". They never take the keyboard from the window.
    QPushButton* CopyButton;
    QPushButton* ReportButton;
    QTimer* Timer1;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // The drag on the picture over the shared fields, the points and the approximation grid.
    core::DragMachine Drag();

    graph::GraphFields& fields_;
    // The first time the window opens: beside the main window where the screen has room. Until
    // the window system has put the main window on the screen (a file named on the command line
    // opens before that), its position and the frames are not known yet: the window then waits
    // for it (placeTimer_), and takes its place and fits into the screen as soon as they are.
    void PlaceBesideMainWindow();
    bool MainWindowOnScreen() const;
    void PlaceWhenMainWindowIsOnScreen();
    // Keeps the window inside the screen's available area; the picture scrolls inside it.
    void FitIntoScreen();
    // A window shorter than the picture opens scrolled just far enough down to show the mean
    // contents under the graph.
    void KeepMeanContentsInView();
    void ScrollToMeanContents();

    std::unique_ptr<platform::BitmapCanvas> canvas_;
    bool placed_ = false;
    QTimer* placeTimer_;
    QElapsedTimer placeWait_;
    QElapsedTimer meanContentsKept_;
    // The window that had the keyboard when a build showed this one; it gets it back should
    // the window system activate this window all the same.
    QPointer<QWidget> giveBackTo_;
    QElapsedTimer shownAt_;
    QString lastRedrawError_;  // the failed redraw's message already shown
};

namespace graph {

// Shows on screen what a handler drew on the picture when the handler ends, also when it ends
// with an error.
class ShowPictureAtExit {
  public:
    explicit ShowPictureAtExit(TForm2* window) : window_(window) {}
    ~ShowPictureAtExit() { window_->ShowPicture(); }
    ShowPictureAtExit(const ShowPictureAtExit&) = delete;
    ShowPictureAtExit& operator=(const ShowPictureAtExit&) = delete;

  private:
    TForm2* window_;
};

}  // namespace graph
