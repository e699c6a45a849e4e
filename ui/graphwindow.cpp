#include "ui/graphwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "core/drag.h"
#include "graph/plotseries.h"
#include "graph/rangeselect.h"
#include "graph/redraw.h"
#include "platform/convert.h"
#include "platform/errors.h"
#include "ui/pointswindow.h"
#include "widgets/stringgrid.h"

namespace graph {

GraphImage::GraphImage(TForm2* window) : QWidget(window), window_(window) {
    setObjectName("Image1");
    setAccessibleName("График");
    setMouseTracking(true);  // moves count with or without a button held
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GraphImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (picture_ == nullptr) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    painter.drawImage(0, 0, *picture_);
    // Beyond the picture, the window's background.
    if (picture_->width() < width())
        painter.fillRect(picture_->width(), 0, width() - picture_->width(), height(),
                         palette().window());
    if (picture_->height() < height())
        painter.fillRect(0, picture_->height(), width(), height() - picture_->height(),
                         palette().window());
}

void GraphImage::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    platform::RunHandler([&] { window_->Image1MouseDown(p.x(), p.y()); });
}

void GraphImage::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    platform::RunHandler([&] { window_->Image1MouseMove(p.x(), p.y()); });
}

void GraphImage::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    platform::RunHandler([&] { window_->Image1MouseUp(p.x(), p.y()); });
}

GraphWindowLayout GraphWindowPlace(const QRect& available, const QRect& mainFrame,
                                   const QSize& frameExtra, const QSize& wanted, int minimumWidth) {
    const int frameWidth = wanted.width() + frameExtra.width();
    const int frameHeight = std::min(wanted.height() + frameExtra.height(), available.height());
    GraphWindowLayout layout;
    layout.mainTopLeft = mainFrame.topLeft();
    int x = 0;
    int width = 0;
    const int roomRight = available.right() - mainFrame.right();
    const int roomLeft = mainFrame.left() - available.left();
    const int roomBeside = available.width() - mainFrame.width();
    if (roomRight >= frameWidth) {
        x = mainFrame.right() + 1;
        width = frameWidth;
    } else if (roomLeft >= frameWidth) {
        width = frameWidth;
        x = mainFrame.left() - width;
    } else if (roomBeside >= minimumWidth) {
        // The main window makes room on its right.
        width = std::min(frameWidth, roomBeside);
        const int mainX = available.right() + 1 - width - mainFrame.width();
        layout.mainTopLeft.setX(std::min(mainFrame.left(), mainX));
        x = layout.mainTopLeft.x() + mainFrame.width();
    } else {
        width = std::min(frameWidth, available.width());
        x = available.right() + 1 - width;
    }
    const int y =
        std::clamp(mainFrame.top(), available.top(), available.bottom() + 1 - frameHeight);
    layout.topLeft = QPoint(x, y);
    layout.size = QSize(width - frameExtra.width(), frameHeight - frameExtra.height());
    return layout;
}

}  // namespace graph

namespace {

std::optional<QRect> g_testScreenArea;

// The available area of the screen that `window` is on; nullopt where there is no real screen.
std::optional<QRect> ScreenArea(const QWidget* window) {
    if (g_testScreenArea) return g_testScreenArea;
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return std::nullopt;
    QScreen* screen =
        window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return std::nullopt;
    return screen->availableGeometry();
}

}  // namespace

TForm2::TForm2(graph::GraphFields& fields, QWidget* parent)
    : QWidget(parent, Qt::Window), fields_(fields) {
    setObjectName("Form2");
    setWindowTitle("Form2");
    resize(419, 346);
    setFocusPolicy(Qt::StrongFocus);  // the window itself takes the keys
    // Showing the window never takes the keyboard from the window the user is typing in; a
    // click on it activates it as usual.
    setAttribute(Qt::WA_ShowWithoutActivating);
    Image1 = new graph::GraphImage(this);
    Image1->setGeometry(0, 0, 870, 720);
    ImageScroller = new QScrollArea(this);
    ImageScroller->setObjectName("ImageScroller");
    ImageScroller->setFrameShape(QFrame::NoFrame);
    ImageScroller->setFocusPolicy(Qt::NoFocus);  // Delete and Ctrl+Z stay with the window
    ImageScroller->setWidgetResizable(false);
    ImageScroller->setWidget(Image1);  // at (0, 0) of the scrolled area, unstretched
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ImageScroller);
    // The bar under the picture leaves the 900 x 760 window room for the whole picture.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(6, 2, 6, 4);
    bar->addStretch();
    CopyButton = new QPushButton("Копировать", this);
    CopyButton->setToolTip("Рисунок с легендой в буфер обмена, как изображение и как SVG (Ctrl+C)");
    ReportButton = new QPushButton("Отчёт...", this);
    ReportButton->setToolTip(
        "Рисунок для отчёта: заголовок, подписи осей, легенда; PDF, PNG, SVG "
        "или печать");
    for (QPushButton* button : {CopyButton, ReportButton}) {
        button->setFocusPolicy(Qt::NoFocus);  // Delete and Ctrl+Z stay with the window
        bar->addWidget(button);
    }
    layout->addLayout(bar);
    connect(CopyButton, &QPushButton::clicked, this, [this] {
        if (Links.copyPicture) platform::RunHandler(Links.copyPicture);
    });
    connect(ReportButton, &QPushButton::clicked, this, [this] {
        if (Links.openReport) platform::RunHandler(Links.openReport);
    });
    Timer1 = new QTimer(this);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(ImageScroller->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        constexpr int kFollowFor = 1500;
        if (meanContentsKept_.isValid() && meanContentsKept_.elapsed() < kFollowFor)
            ScrollToMeanContents();
    });
    placeTimer_ = new QTimer(this);
    placeTimer_->setInterval(20);
    connect(placeTimer_, &QTimer::timeout, this, [this] { PlaceWhenMainWindowIsOnScreen(); });
}

TForm2::~TForm2() = default;

void TForm2::FormCreate() {
    Timer1->start(kIdleInterval);
    fields_.ButtonHeld = 0;
    resize(900, 760);
    // The window system chooses the position; the size stays.
    setWindowTitle("График");
}

platform::BitmapCanvas& TForm2::GraphCanvas() {
    if (!canvas_) {
        canvas_ = std::make_unique<platform::BitmapCanvas>(Image1->width(), Image1->height());
        Image1->SetPicture(&canvas_->Image());
    }
    return *canvas_;
}

void TForm2::ShowPicture() { Image1->update(); }

void TForm2::SetTimerInterval(int milliseconds) {
    if (Timer1->interval() == milliseconds && Timer1->isActive()) return;
    Timer1->start(milliseconds);
}

void TForm2::GraphPreparation() {
    MainState& state = *Links.state;
    state.GraphWidth = 800;
    state.GraphHeight = 700;
    // Shown in front of the other windows without taking the keyboard from the one the user
    // is working in; the first time beside the main window; never beyond the screen.
    resize(state.GraphWidth + 100, state.GraphHeight + 60);
    PlaceBesideMainWindow();
    FitIntoScreen();
    // The frames are not known either: the size fits the screen once more when they are.
    if (Links.mainWindow != nullptr && Links.mainWindow->isVisible() && !MainWindowOnScreen() &&
        ScreenArea(this) && !placeTimer_->isActive()) {
        placeWait_.start();
        placeTimer_->start();
    }
    const bool opening = !isVisible();
    if (opening) {
        QWidget* active = QApplication::activeWindow();
        giveBackTo_ = active != this ? active : nullptr;
        shownAt_.start();
    }
    show();
    raise();
    Image1->resize(state.GraphWidth + 70, state.GraphHeight + 20);
    if (opening) KeepMeanContentsInView();
    graph::ShowPictureAtExit atExit(this);
    graph::PrepareGraphCanvas(state, GraphCanvas());
    SetTimerInterval(kDragInterval);
}

bool TForm2::MainWindowOnScreen() const {
    const QWindow* handle = Links.mainWindow->windowHandle();
    return handle != nullptr && handle->isExposed();
}

void TForm2::PlaceWhenMainWindowIsOnScreen() {
    // The window system places a window it maps within moments; should it never show the main
    // window, the graph window stays as it is.
    constexpr int kLongestWait = 3000;
    if (Links.mainWindow == nullptr || !Links.mainWindow->isVisible()) {
        placeTimer_->stop();
        return;
    }
    if (!MainWindowOnScreen() && placeWait_.elapsed() < kLongestWait) return;
    placeTimer_->stop();
    if (!MainWindowOnScreen()) return;
    resize(Links.state->GraphWidth + 100, Links.state->GraphHeight + 60);
    PlaceBesideMainWindow();
    FitIntoScreen();
    KeepMeanContentsInView();
}

void TForm2::KeepMeanContentsInView() {
    // The window system may size the window a moment later: the view follows for a while.
    meanContentsKept_.start();
    ScrollToMeanContents();
}

void TForm2::ScrollToMeanContents() {
    // The mean contents are written at row 700, one 13-pixel line high.
    constexpr int kMeanContentsBottom = 700 + 13;
    QScrollBar* down = ImageScroller->verticalScrollBar();
    const int needed = kMeanContentsBottom - ImageScroller->viewport()->height();
    if (needed > down->value()) down->setValue(std::min(needed, down->maximum()));
}

void TForm2::PlaceBesideMainWindow() {
    if (!placed_ && Links.mainWindow != nullptr && Links.mainWindow->isVisible()) {
        const QWidget* main = Links.mainWindow;
        if (const std::optional<QRect> area = ScreenArea(main)) {
            if (!MainWindowOnScreen()) return;
            // The window system's frame around the main window stands for this one's too.
            const QSize extra = main->frameGeometry().size() - main->size();
            const graph::GraphWindowLayout place =
                graph::GraphWindowPlace(*area, main->frameGeometry(), extra, size());
            if (place.mainTopLeft != main->frameGeometry().topLeft())
                Links.mainWindow->move(place.mainTopLeft);
            move(place.topLeft);
            placed_ = true;
        }
    }
}

void TForm2::SetScreenAreaForTests(std::optional<QRect> area) { g_testScreenArea = area; }

void TForm2::FitIntoScreen() {
    const std::optional<QRect> area = ScreenArea(this);
    if (!area) return;
    const QRect available = *area;
    QSize extra = frameGeometry().size() - size();
    if (extra.isEmpty() && Links.mainWindow != nullptr)
        extra = Links.mainWindow->frameGeometry().size() - Links.mainWindow->size();
    const QPoint at = frameGeometry().topLeft();
    const int width = std::min(this->width(), available.right() + 1 - at.x() - extra.width());
    const int height = std::min(this->height(), available.bottom() + 1 - at.y() - extra.height());
    const QSize fitted(std::max(width, 200), std::max(height, 150));
    if (fitted != size()) resize(fitted);
}

void TForm2::Timer1Timer() {
    if (Links.state == nullptr || Links.points == nullptr) return;  // not yet part of the set
    Image1->resize(870, 720);
    graph::ShowPictureAtExit atExit(this);
    QString failure;
    try {
        const std::optional<graph::SplitLayer> split =
            Links.split ? Links.split() : std::optional<graph::SplitLayer>();
        graph::DrawOptions options;
        options.split = split ? &*split : nullptr;
        const std::optional<graph::MixtureLayer> mixture =
            Links.mixture ? Links.mixture() : std::optional<graph::MixtureLayer>();
        options.mixture = mixture ? &*mixture : nullptr;
        const std::optional<graph::TopCutLayer> topCut =
            Links.topCut ? Links.topCut() : std::optional<graph::TopCutLayer>();
        options.topCut = topCut ? &*topCut : nullptr;
        graph::Redraw(GraphCanvas(), *Links.state, fields_, Links.points->Points(),
                      Links.controlTexts(), options);
    } catch (const std::exception& error) {
        const auto* own = dynamic_cast<const platform::Error*>(&error);
        failure = own != nullptr ? own->Text() : QString::fromUtf8(error.what());
    }
    if (!failure.isEmpty()) {
        // The timer tries again and fails the same way until the text is mended: one box per
        // distinct message, not one per tick.
        if (failure != lastRedrawError_) {
            lastRedrawError_ = failure;
            platform::CurrentErrorReporter().Report(failure);
        }
        return;
    }
    lastRedrawError_.clear();
    if (fields_.ButtonHeld == 0) SetTimerInterval(kIdleInterval);
}

core::DragMachine TForm2::Drag() {
    TForm3& points = *Links.points;
    return core::DragMachine(*Links.state, fields_, points.Points(), *points.StringGrid2);
}

void TForm2::Image1MouseDown(int x, int) {
    Drag().Press(x);
    SetTimerInterval(kDragInterval);
}

void TForm2::Image1MouseMove(int x, int) { Drag().Move(x); }

void TForm2::Image1MouseUp(int x, int) {
    Drag().Release(x);
    SetTimerInterval(kReleaseInterval);
    Links.approximate();
}

void TForm2::FormKeyDown(int key) {
    if (key != Qt::Key_Delete) return;
    if (Links.deleteSelections)
        Links.deleteSelections();
    else
        graph::DeleteSampleSelections(fields_, Links.points->Points(),
                                      Links.sample1Box->isChecked(), Links.sample2Box->isChecked());
    if (Links.selectionsChanged) Links.selectionsChanged();
}

void TForm2::UndoLastSegment() {
    const bool undone = Links.undoSegment
                            ? Links.undoSegment()
                            : graph::TakeBackLastSegment(fields_, Links.points->Points());
    if (undone) {
        if (Links.selectionsChanged) Links.selectionsChanged();
        SetTimerInterval(kDragInterval);  // the segment goes at the next tick
    }
}

void TForm2::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
    // Activated right after a build showed it, not by the user: the keyboard goes back.
    if (giveBackTo_ && giveBackTo_->isVisible() && shownAt_.isValid() && shownAt_.elapsed() < 1000)
        giveBackTo_->activateWindow();
    giveBackTo_ = nullptr;
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        if (Links.copyPicture) platform::RunHandler(Links.copyPicture);
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Undo)) {
        platform::RunHandler([&] { UndoLastSegment(); });
        event->accept();
        return;
    }
    const int key = event->key();
    platform::RunHandler([&] { FormKeyDown(key); });
    event->accept();
}
