/*
 * Lets the user choose a recording area on one screen and then becomes a thin frame around that
 * area while recording runs. Drags, a reused area and a picked window all end in setSelectionRect,
 * which clips the area, redraws it, moves the Record button and emits confinementChanged. Choosing
 * an area does not start anything: selectionChosen comes from the Record button or from Return.
 * The area is held in global coordinates and converted by localSelection for drawing. The
 * recording flag decides whether the selection view or the masked frame shows, so it is set before
 * anything is laid out again.
 */
#include "recordings/control/VeskRecordScreenWindow.h"

#include "capture/KivraSelectionView.h"
#include "capture/VeskScreenshotSelectionView.h"
#include "platform/Log.h"
#include "platform/SessionKind.h"
#include "platform/desktop/WindowList.h"
#include "video/VeskRecordConstants.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace {
// "x,y,width,height", as the log gives places.
QString areaText(const QRect& rect)
{
    return QStringLiteral("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Falls back from the given screen to the one under the pointer, then to the primary one. The
// result is still null when there is no screen at all, which the constructor handles.
QScreen* chosenScreen(QScreen* screen)
{
    if (screen)
        return screen;
    if (QScreen* under = QGuiApplication::screenAt(QCursor::pos()))
        return under;
    return QGuiApplication::primaryScreen();
}

// Return and Enter start the recording of the chosen area (in the window mode:
// take the window under the pointer); the selection view would otherwise take
// them for its screenshot behaviour.
class StartKeyFilter : public QObject
{
public:
    // The window is the parent, so each filter is deleted with it and m_window cannot dangle.
    StartKeyFilter(VeskRecordScreenWindow* window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // In the window mode the first Return only picks the window; the mode then ends,
                // and a second Return takes the other branch and emits the area.
                if (m_window->isPickingWindow())
                    m_window->pickWindowAt(QCursor::pos());
                else if (!m_window->selectionRect().isEmpty())
                    emit m_window->selectionChosen(m_window->selectionRect());
                // The key is consumed even when no area is chosen yet, so it never reaches the
                // selection view.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    VeskRecordScreenWindow* m_window;
};
} // namespace

VeskRecordScreenWindow::VeskRecordScreenWindow(QScreen* screen, QWidget* parent)
    : QWidget(parent,
              Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool | Qt::X11BypassWindowManagerHint),
      m_screen(chosenScreen(screen))
{
    setObjectName(QStringLiteral("VeskRecordScreenWindow"));
    setWindowTitle(QStringLiteral("Kivra Recording Area"));
    setAttribute(Qt::WA_NoSystemBackground);
    // Without a screen a 1024 × 768 area at the origin stands in, so the selection view still gets
    // a usable size.
    const QRect frame = m_screen ? m_screen->geometry() : QRect(0, 0, 1024, 768);
    const int minimum = VeskRecordConstants::minimumWindowSize;
    setMinimumSize(minimum, minimum);
    setGeometry(frame);

    m_selectionView = new VeskScreenshotSelectionView(frame, this);
    m_selectionView->setSelectionDelegate(this);
    m_selectionView->setGeometry(rect());
    // The picture is taken before this window is first shown, so the window is not part of its own
    // backdrop.
    if (m_screen)
        m_selectionView->setBackdrop(m_screen->grabWindow(0).toImage());
    initialiseSelectionView();
    // Qt runs the filter installed last first, so this one sees keys before the window's own
    // eventFilter, which initialiseSelectionView has just installed. The second instance covers
    // the case where the window itself has the focus.
    m_selectionView->installEventFilter(new StartKeyFilter(this));
    installEventFilter(new StartKeyFilter(this));

    m_recordButton = new QPushButton(tr("Record"), this);
    m_recordButton->setObjectName(QStringLiteral("recordButton"));
    // The button must not take the keyboard focus, or a click on it would move Return and Escape
    // away from the selection view.
    m_recordButton->setFocusPolicy(Qt::NoFocus);
    m_recordButton->setCursor(Qt::PointingHandCursor);
    m_recordButton->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: rgb(220, 50, 50); border: none;"
                       " border-radius: 8px; padding: 8px 22px; font-size: 15px; font-weight: bold; }"
                       "QPushButton:hover { background: rgb(235, 70, 70); }"));
    m_recordButton->hide();
    connect(m_recordButton, &QPushButton::clicked, this, [this] {
        if (!m_selection.isEmpty() && !m_recordingMode)
            emit selectionChosen(m_selection);
    });
}

// Shows the button for the current area or hides it when there is none or recording runs. Called
// after each change of area or mode, and at the end of a drag that was too short.
void VeskRecordScreenWindow::placeRecordButton()
{
    if (!m_recordButton)
        return;
    const QRect area = localSelection();
    if (m_recordingMode || area.isEmpty()) {
        m_recordButton->hide();
        return;
    }
    // The size must be settled first, since both coordinates are computed from it.
    m_recordButton->adjustSize();
    const QSize size = m_recordButton->size();
    const int margin = 12;
    // Centred under the area; inside its bottom edge when the screen ends there.
    int y = area.bottom() + margin;
    // With a window 1080 high, a button 36 high and an area whose bottom is 1079, y starts at
    // 1091; 1091 + 36 exceeds 1068, so y becomes 1079 - 12 - 36 = 1031.
    if (y + size.height() > height() - margin)
        y = area.bottom() - margin - size.height();
    // The upper bound is kept at least as large as the margin, because std::clamp is undefined
    // when its bounds are reversed, as they would be in a window narrower than the button and its
    // margins.
    const int x = std::clamp(area.center().x() - size.width() / 2, margin,
                             std::max(margin, width() - size.width() - margin));
    m_recordButton->move(x, y);
    m_recordButton->show();
    m_recordButton->raise();
}

VeskRecordScreenWindow::~VeskRecordScreenWindow() = default;

// Runs once: the constructor calls it, and the flag turns the later call from showEvent into a
// no-op.
void VeskRecordScreenWindow::initialiseSelectionView()
{
    if (m_selectionInitialised)
        return;
    m_selectionInitialised = true;
    // The HUD of a recording's selection: hints, previous area, window and
    // cancel, without the screenshot's settings and modes.
    m_selectionView->setIsRecordingSelection(true);
    m_selectionView->initilizeViewWithDragEnabled(true, ScreenshotSelectionArea);
    m_selectionView->installEventFilter(this);
}

// The recording mode wins over the argument, so showHud(true) cannot bring the HUD back during a
// recording.
void VeskRecordScreenWindow::showHud(bool show)
{
    if (KivraSelectionView* hud = m_selectionView->kivraSelectionView())
        hud->setVisible(show && !m_recordingMode);
}

void VeskRecordScreenWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_recordingMode) {
        initialiseSelectionView();
        if (!m_selection.isEmpty())
            m_selectionView->drawSelection(QRectF(localSelection()));
        m_selectionView->setFocus();
        placeRecordButton();
        // Runs on the next turn of the event loop, when the show has been handled. With this
        // window as the context the call is dropped if the window is destroyed first.
        QTimer::singleShot(0, this, &VeskRecordScreenWindow::logHudControls);
    }
}

void VeskRecordScreenWindow::logHudControls() const
{
    const KivraSelectionView* hud = m_selectionView->kivraSelectionView();
    if (!hud || !isVisible())
        return;
    // Where each of the HUD's buttons shows, for whoever reads the log.
    const QList<std::pair<QString, QPushButton*>> buttons{
        {QStringLiteral("previous"), hud->lastSelectionButton},
        {QStringLiteral("window"), hud->windowSelectionButton},
        {QStringLiteral("cancel"), hud->cancelButton},
        {QStringLiteral("settings"), hud->settingsButton}};
    QStringList shown;
    for (const auto& [name, button] : buttons)
        if (button && button->isVisible())
            shown << name + QLatin1Char('@') +
                         areaText(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
    Log::info(QStringLiteral("[recorder] area HUD: ") + shown.join(QLatin1String("; ")));
}

// Global to window coordinates: on a screen starting at 1920,0 an area at 2000,100 becomes 80,100.
QRect VeskRecordScreenWindow::localSelection() const
{
    return m_selection.translated(-geometry().topLeft());
}

// The single place where the area changes. The rectangle may have negative sides; it is normalised
// and then clipped, so on a 1920 × 1080 screen at the origin 1800,100,300,200 becomes
// 1800,100,120,200. A rectangle wholly off the screen leaves an empty area.
void VeskRecordScreenWindow::setSelectionRect(const QRect& globalRect)
{
    QRect area = globalRect.normalized();
    // m_screen turns null by itself when the screen object is destroyed; the area is then not
    // clipped and does not count as full screen.
    if (m_screen)
        area = area.intersected(m_screen->geometry());
    m_selection = area;
    // Only an exact match counts as full screen; one pixel less and the recording keeps its frame.
    m_fullScreen = m_screen && area == m_screen->geometry();
    if (m_selectionInitialised && !m_recordingMode)
        m_selectionView->drawSelection(QRectF(localSelection()));
    // The mask is cut to the old area, so a change during recording has to cut it again.
    if (m_recordingMode)
        applyShape();
    placeRecordButton();
    update();
    emit confinementChanged(m_selection);
}

void VeskRecordScreenWindow::selectWholeScreen()
{
    if (m_screen)
        setSelectionRect(m_screen->geometry());
}

// Switches between choosing and recording. Returning to choosing removes the mask but does not
// show a window that was hidden for the recording; the caller does that.
void VeskRecordScreenWindow::setRecordingMode(bool recording)
{
    // Set first, because placeRecordButton, applyShape and paintEvent all read it.
    m_recordingMode = recording;
    m_selectionView->setVisible(!recording);
    placeRecordButton();
    if (recording) {
        // A whole screen needs no frame; the window steps aside entirely.
        if (m_fullScreen) {
            hide();
            return;
        }
        // Through XWayland the window's shape does not cut its surface: what
        // lies outside the frame keeps the chooser's last picture (its dark
        // backdrop and hints), and the desktop's screen cast, which cannot
        // leave windows out, would record it over the area. No frame there.
        if (SessionKind::isWayland()) {
            Log::info(QStringLiteral("[recorder] area window hidden while recording (Wayland session)"));
            hide();
            return;
        }
        applyShape();
    } else {
        clearMask();
    }
    update();
}

void VeskRecordScreenWindow::applyShape()
{
    if (!m_recordingMode || m_selection.isEmpty())
        return;
    // Only the frame around the area is ours: the area itself and everything
    // else show the screen and take no clicks.
    const QRect inner = localSelection();
    // The frame lies wholly outside the area, so it stays out of the recorded pixels: an area of
    // 100,100,400,300 gives an outer rectangle of 98,98,404,304, a border of 2 pixels.
    const QRect outer = inner.adjusted(-frameWidth, -frameWidth, frameWidth, frameWidth);
    setMask(QRegion(outer).subtracted(QRegion(inner)));
}

void VeskRecordScreenWindow::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    if (!m_recordingMode)
        return;
    QPainter painter(this);
    const QRect inner = localSelection();
    // Fills the outer rectangle including the area itself; only the mask set in applyShape reduces
    // it to a frame.
    painter.fillRect(inner.adjusted(-frameWidth, -frameWidth, frameWidth, frameWidth), QColor(230, 60, 60));
}

// Escape only emits the signal; closing the window is left to the receiver. During recording the
// key goes on to QWidget.
void VeskRecordScreenWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && !m_recordingMode) {
        emit selectionCancelled();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The start point is kept in the view's coordinates, and the later drag calls build their
// rectangle from it. The button stays hidden until the drag ends.
void VeskRecordScreenWindow::selectionViewDidStartSelection(VeskScreenshotSelectionView*,
                                                            const QPointF& point)
{
    m_dragStart = point;
    m_recordButton->hide();
}

void VeskRecordScreenWindow::selectionViewDidChangeSelection(VeskScreenshotSelectionView* view,
                                                             const QPointF& point)
{
    // Normalising lets the drag go in any direction: from 300,200 to 100,50 gives 100,50,200,150.
    const QRectF area = QRectF(m_dragStart, point).normalized();
    showHud(false);
    // Only the drawing follows the pointer; m_selection keeps the former area until the drag ends.
    view->drawSelection(area);
    // Beside the pointer: the size of the area being drawn.
    view->setCoordinatesValue(QPointF(area.width(), area.height()), point);
}

void VeskRecordScreenWindow::selectionViewDidEndSelection(VeskScreenshotSelectionView* view,
                                                          const QPointF& point)
{
    view->hideCoordinatesLabel();
    showHud(true);
    // Rounds outwards to whole pixels, so a drag from x 10.4 to 13.2 covers 10 to 14 and is 4
    // wide.
    const QRect local = QRectF(m_dragStart, point).normalized().toAlignedRect();
    // Anything under 4 pixels on either side counts as a click, not as an area: the former
    // selection is drawn again and no confinementChanged is sent.
    if (local.width() < 4 || local.height() < 4) {
        view->drawSelection(QRectF(localSelection()));
        placeRecordButton();
        return;
    }
    setSelectionRect(local.translated(geometry().topLeft()));
    Log::info(QStringLiteral("[recorder] area drawn: ") + areaText(m_selection));
}

void VeskRecordScreenWindow::selectionViewDidSelectWholeArea(VeskScreenshotSelectionView*)
{
    selectWholeScreen();
}

void VeskRecordScreenWindow::selectionViewDidChooseToReselect(VeskScreenshotSelectionView*,
                                                              const QRectF& rect)
{
    setSelectionRect(rect.toAlignedRect());
    Log::info(QStringLiteral("[recorder] previous area chosen: ") + areaText(m_selection));
}

// Enters the window mode, which lasts until pickWindowAt finds a window. The bounds are a
// snapshot, so a window moved or opened afterwards is not followed.
void VeskRecordScreenWindow::didChooseToSelectWindow(VeskScreenshotSelectionView* view)
{
    if (m_recordingMode)
        return;
    m_pickingWindow = true;
    m_windows.clear();
    const qint64 own = QCoreApplication::applicationPid();
    const WindowList list;
    // This program's own windows are left out; otherwise this overlay, which covers the screen,
    // could be found under the pointer.
    for (const WindowList::Window& window : list.onScreenWindows())
        if (window.layer == WindowList::NormalLayer && window.pid != own && !window.bounds.isEmpty())
            m_windows.append(window.bounds);
    Log::info(QStringLiteral("[recorder] choosing a window to record (%1 on screen)").arg(m_windows.size()));
    showHud(false);
    m_recordButton->hide();
    view->hideCoordinatesLabel();
    setCursor(Qt::PointingHandCursor);
    // Highlights at once, without waiting for the first mouse move.
    highlightWindowAt(QCursor::pos());
}

// Changes the drawing only; with no window under the point an empty rectangle is drawn and
// m_selection stays as it was.
void VeskRecordScreenWindow::highlightWindowAt(const QPoint& global)
{
    const std::optional<QRect> under = windowAt(global);
    m_selectionView->drawSelection(under ? QRectF(under->translated(-geometry().topLeft())) : QRectF());
}

std::optional<QRect> VeskRecordScreenWindow::windowAt(const QPoint& global) const
{
    // The first match wins, so where windows overlap the list's order decides which one is taken.
    for (const QRect& bounds : m_windows)
        if (bounds.contains(global))
            return bounds;
    return std::nullopt;
}

void VeskRecordScreenWindow::pickWindowAt(const QPoint& global)
{
    const std::optional<QRect> bounds = windowAt(global);
    if (!bounds) {
        Log::info(QStringLiteral("[recorder] no window under the pointer to record"));
        return;
    }
    // The mode ends before the area is set. Clearing the list is harmless to bounds, which holds a
    // copy of the rectangle.
    m_pickingWindow = false;
    m_windows.clear();
    m_selectionView->endWindowSelection();
    m_selectionView->setCursor(Qt::CrossCursor);
    unsetCursor();
    showHud(true);
    // The bounds are clipped like any area, so a window spanning two screens is recorded only
    // where it lies on this one.
    setSelectionRect(*bounds);
    Log::info(QStringLiteral("[recorder] window chosen: ") + areaText(m_selection));
}

bool VeskRecordScreenWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Outside the window mode all events pass through, and the view handles its drags as usual.
    if (watched != m_selectionView || !m_pickingWindow)
        return QWidget::eventFilter(watched, event);
    // In the window mode a click picks the window under it; the overlay
    // takes no drag meanwhile.
    switch (event->type()) {
    case QEvent::MouseMove:
        highlightWindowAt(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Swallowing the press keeps the view from starting a drag; the pick waits for the
        // release.
        return true;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            pickWindowAt(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        // The release of another button is swallowed too, but picks nothing.
        return true;
    default:
        // Key events take this path, so the view still receives keys such as Escape in the window
        // mode.
        return QWidget::eventFilter(watched, event);
    }
}

void VeskRecordScreenWindow::didChangeOption(int segment)
{
    Log::info(QStringLiteral("[recorder] selection option %1 ignored while choosing a recording area")
                  .arg(segment));
}

// Cancels in the same way as Escape in keyPressEvent, whether or not a key caused the close.
void VeskRecordScreenWindow::closeSelectionViewWithKeyDown(bool keyDown)
{
    Q_UNUSED(keyDown);
    if (!m_recordingMode)
        emit selectionCancelled();
}
