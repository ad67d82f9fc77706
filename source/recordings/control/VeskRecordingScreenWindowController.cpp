/*
 * Builds two frameless windows, a click-through one over the recorded screen and its child, which
 * holds the control panel and at times a drawing tool panel. Adding either panel re-lays the child
 * window first, because its position is worked out from its size. The event filter drives the
 * rest: the control panel being shown or hidden shows or hides the child window, a move may be
 * stored in the settings, and a resize renews the window's shape. Moves made by this code are
 * marked through m_placing and m_placedPosition, so that they are not stored as the user's choice.
 */
#include "recordings/control/VeskRecordingScreenWindowController.h"

#include "foundation/VeskPreferences.h"
#include "platform/desktop/AllDesktops.h"
#include "platform/desktop/CompositingManager.h"
#include "platform/desktop/WindowShape.h"
#include "recordings/control/RecordingViewManager.h"
#include "recordings/panels/VeskRecordingControlPanel.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>

namespace {

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

// Neither window is shown here; showWindow does that. The recording window has no parent, since
// this controller is not a widget, so releaseWindows has to delete it.
VeskRecordingScreenWindowController::VeskRecordingScreenWindowController(const QRect& frame, bool fullScreen,
                                                                         QObject* parent)
    : QObject(parent), m_fullScreen(fullScreen)
{
    // The recording window: over the whole screen, drawing nothing and
    // letting every click through; without a compositing manager it is
    // shaped to nothing, so the screen under it shows and is recorded.
    m_window = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                        Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint |
                                        Qt::WindowTransparentForInput);
    m_window->setObjectName(QStringLiteral("VeskRecordingScreenWindow"));
    m_window->setAttribute(Qt::WA_TranslucentBackground);
    // Showing the window must not take the activation from the application being recorded.
    m_window->setAttribute(Qt::WA_ShowWithoutActivating);
    m_window->setAttribute(Qt::WA_NoSystemBackground);
    m_window->setFocusPolicy(Qt::NoFocus);
    m_window->setGeometry(frame);
    m_window->installEventFilter(this);

    // The panel window: floats with the recording window, never takes the
    // focus, moves by dragging the panel's background.
    m_panelWindow = new QWidget(m_window, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                              Qt::WindowDoesNotAcceptFocus);
    m_panelWindow->setObjectName(QStringLiteral("VeskRecordingPanelWindow"));
    m_panelWindow->setWindowTitle(QStringLiteral("Kivra Recording Controls"));
    m_panelWindow->setAttribute(Qt::WA_ShowWithoutActivating);
    m_panelWindow->setAttribute(Qt::WA_TranslucentBackground);
    m_panelWindow->setProperty("movable", true);
    m_panelLayout = new QVBoxLayout(m_panelWindow);
    m_panelLayout->setContentsMargins(0, 0, 0, 0);
    m_panelLayout->setSpacing(6);
    // The window can be wider than its contents because of minimumPanelWindowWidth; the alignment
    // keeps the parts at their own size in the top-left corner instead of stretching them.
    m_panelLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_panelWindow->installEventFilter(this);
    // Widgets must go while the application still stands: a controller that
    // is still open when the application quits would otherwise delete them
    // after it, as one of its children.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this,
                &VeskRecordingScreenWindowController::releaseWindows);
}

VeskRecordingScreenWindowController::~VeskRecordingScreenWindowController()
{
    releaseWindows();
}

// Can run twice, at aboutToQuit and again from the destructor; the second time the QPointers are
// null and nothing happens. m_panelLayout is a plain pointer that dies with the panel window, so
// methods must check m_panelWindow before they use it.
void VeskRecordingScreenWindowController::releaseWindows()
{
    // After the application has gone (a controller ended after it, at the
    // process's end) a widget can no longer be deleted safely: left to the exit.
    if (!QCoreApplication::instance())
        return;
    if (m_panelWindow)
        m_panelWindow->removeEventFilter(this);
    if (m_panel)
        m_panel->removeEventFilter(this);
    if (m_window) {
        m_window->removeEventFilter(this);
        // Takes the panel window along as a child, and with it the control panel and tool panel if
        // they are still inside. A panel that must live on has to be given another parent first.
        delete m_window.data();
    }
}

// The screen under the centre of the recording window, or the primary screen when the window is
// gone or its centre lies on no screen. Callers still check for null.
QScreen* VeskRecordingScreenWindowController::screen() const
{
    if (m_window)
        if (QScreen* screen = QGuiApplication::screenAt(m_window->geometry().center()))
            return screen;
    return QGuiApplication::primaryScreen();
}

void VeskRecordingScreenWindowController::showWindow()
{
    if (!m_window)
        return;
    m_window->show();
    // The panel window is not shown directly, because its panel may be hidden or lent to another
    // window at this moment.
    followPanelVisibility();
}

void VeskRecordingScreenWindowController::followPanelVisibility()
{
    // While the recording window is hidden, a panel that becomes visible must not bring up its
    // window alone; showWindow calls this again later.
    if (!m_panelWindow || !m_window || !m_window->isVisible())
        return;
    // A hidden panel, or one shown in another window (the camera
    // recording's), leaves nothing to draw: the window would stand on the
    // screen as an empty (without a compositing manager, black) rectangle.
    if (!m_panel || m_panel->isHidden() || m_panel->parentWidget() != m_panelWindow) {
        m_panelWindow->hide();
        return;
    }
    // The contents may have changed while the window was hidden, so its size and shape are renewed
    // before it appears.
    layoutPanelWindow();
    m_panelWindow->show();
    m_panelWindow->raise();
}

void VeskRecordingScreenWindowController::hideWindow()
{
    if (m_panelWindow)
        m_panelWindow->hide();
    if (m_window)
        m_window->hide();
}

// Closing only hides the windows, as neither has WA_DeleteOnClose set: the pointers stay valid
// until releaseWindows.
void VeskRecordingScreenWindowController::close()
{
    hideWindow();
    if (m_panelWindow)
        m_panelWindow->close();
    if (m_window)
        m_window->close();
}

bool VeskRecordingScreenWindowController::isVisible() const
{
    return m_window && m_window->isVisible();
}

VeskRecordingControlPanel* VeskRecordingScreenWindowController::recordingPanelView() const
{
    return m_panel;
}

bool VeskRecordingScreenWindowController::panelWindowIsChild() const
{
    return m_panelWindow && m_window && m_panelWindow->parentWidget() == m_window;
}

void VeskRecordingScreenWindowController::addRecordingPanelView(VeskRecordingControlPanel* panel,
                                                                const QRect& frame)
{
    if (!m_panelWindow || !panel)
        return;
    if (m_panel && m_panel != panel) {
        m_panel->removeEventFilter(this);
        m_panelLayout->removeWidget(m_panel);
    }
    m_panel = panel;
    // Installing the same filter again does not make it run twice, so adding the present panel
    // once more is harmless here.
    panel->installEventFilter(this);
    panel->setParent(m_panelWindow);
    // With the tool panel above, the tools hold index 0 and the controls go to 1; otherwise the
    // controls come first.
    m_panelLayout->insertWidget(m_annotationsView && !m_annotationsBelow ? 1 : 0, panel, 0,
                                Qt::AlignLeft | Qt::AlignTop);
    // A widget is hidden when it gets a new parent, so it has to be shown again.
    panel->show();
    layoutPanelWindow();
    if (!frame.isEmpty()) {
        m_placing = true;
        m_panelWindow->move(frame.topLeft());
        m_placing = false;
        // m_placing only covers move events delivered during the call. The position is read back
        // for those that arrive later, which savePanelFrame compares with it.
        m_placedPosition = m_panelWindow->pos();
    } else {
        placePanelWindow();
    }
}

void VeskRecordingScreenWindowController::layoutPanelWindow()
{
    if (!m_panelWindow)
        return;
    // Brings the layout up to date after parts were added or removed, before its size hint is
    // read. A hint of 300 by 60 then gives a window of 394 by 60.
    m_panelLayout->activate();
    QSize size = m_panelLayout->sizeHint();
    size.setWidth(std::max(size.width(), minimumPanelWindowWidth));
    m_placing = true;
    m_panelWindow->resize(size);
    m_placing = false;
    updatePanelShape();
}

void VeskRecordingScreenWindowController::updatePanelShape()
{
    if (!m_panelWindow || !onX11() || CompositingManager::isRunning()) {
        // Drops a mask set earlier, in case a compositing manager has started since.
        if (m_panelWindow)
            m_panelWindow->clearMask();
        return;
    }
    // Without a compositing manager only what the window draws is kept.
    QRegion shape;
    // A panel lent to another window (the camera's) is not drawn here.
    for (QWidget* part : {static_cast<QWidget*>(m_panel), m_annotationsView.data()})
        if (part && !part->isHidden() && m_panelWindow->isAncestorOf(part)) {
            // Both rectangles must be in the panel window's coordinates. The tool panel is its
            // direct child, so its geometry already is; the control panel converts its own.
            const QRect drawn = part == m_panel ? m_panel->drawnRectIn(m_panelWindow) : part->geometry();
            shape += WindowShape::roundedRegion(drawn, VeskRecordingControlPanel::CornerRadius);
        }
    if (shape.isEmpty())
        m_panelWindow->clearMask();
    else
        m_panelWindow->setMask(shape);
}

// Centred near the bottom of the available area. For an area of 1920 by 1040 at the origin and a
// size of 394 by 60, x is 959 - 197 = 762 and y is 1040 - 40 - 60 = 940. The 1 is added because
// QRect::bottom() is the last row inside.
QRect VeskRecordingScreenWindowController::defaultFullScreenFrame(const QSize& size) const
{
    QScreen* target = screen();
    const QRect area = target ? target->availableGeometry() : QRect(0, 0, 1280, 800);
    return QRect(
        QPoint(area.center().x() - size.width() / 2, area.bottom() + 1 - DefaultEdgeGap - size.height()),
        size);
}

QRect VeskRecordingScreenWindowController::defaultRegionFrame(const QSize& size) const
{
    if (m_region.isEmpty())
        return defaultFullScreenFrame(size);
    QScreen* target = QGuiApplication::screenAt(m_region.center());
    if (!target)
        target = screen();
    const QRect area = target ? target->availableGeometry() : m_region;
    // The upper bound is never below the lower one, which std::clamp requires; a window wider than
    // the area starts at its left edge.
    const int x = std::clamp(m_region.center().x() - size.width() / 2, area.left(),
                             std::max(area.left(), area.right() + 1 - size.width()));
    // Below the region, else above it, else inside its bottom edge.
    const int gap = 10;
    // For a height of 60 and an area ending at 1040: a region from 100 to 699 gives 710; one from
    // 400 to 999 would need 1010 to 1070, so it gives 330 above; one filling the height gives 970,
    // inside.
    int y = m_region.bottom() + 1 + gap;
    if (y + size.height() > area.bottom() + 1) {
        y = m_region.top() - gap - size.height();
        if (y < area.top())
            y = std::min(m_region.bottom(), area.bottom()) + 1 - gap - size.height();
    }
    return QRect(QPoint(x, y), size);
}

void VeskRecordingScreenWindowController::placePanelWindow()
{
    if (!m_panelWindow)
        return;
    const QRectF saved = VeskPreferences::lastRecordingControlsWindowFrameForFullScreen(m_fullScreen);
    const QString savedScreen = VeskPreferences::lastRecordingScreenForFullScreen(m_fullScreen);
    const QSize size = m_panelWindow->size();
    if (!saved.isEmpty()) {
        // Only the saved corner is reused; the size follows the present contents. The saved place
        // counts only if the screen of that name still exists and holds the whole window,
        // otherwise the default place is taken.
        const QRect wanted(saved.topLeft().toPoint(), size);
        for (QScreen* candidate : QGuiApplication::screens())
            if (candidate->name() == savedScreen && candidate->availableGeometry().contains(wanted)) {
                m_placing = true;
                m_panelWindow->move(wanted.topLeft());
                m_placing = false;
                m_placedPosition = m_panelWindow->pos();
                return;
            }
    }
    if (m_fullScreen)
        movePanelToFullScreenDefaultPosition();
    else
        movePanelToRegionDefaultPosition();
}

void VeskRecordingScreenWindowController::movePanelToFullScreenDefaultPosition()
{
    if (!m_panelWindow)
        return;
    m_placing = true;
    m_panelWindow->move(defaultFullScreenFrame(m_panelWindow->size()).topLeft());
    m_placing = false;
    m_placedPosition = m_panelWindow->pos();
}

void VeskRecordingScreenWindowController::movePanelToRegionDefaultPosition()
{
    if (!m_panelWindow)
        return;
    m_placing = true;
    m_panelWindow->move(defaultRegionFrame(m_panelWindow->size()).topLeft());
    m_placing = false;
    m_placedPosition = m_panelWindow->pos();
}

void VeskRecordingScreenWindowController::addAnnotationsView(QWidget* toolPanel)
{
    if (!m_panelWindow || !toolPanel)
        return;
    if (m_annotationsView == toolPanel)
        return;
    // The former tool panel goes first, so that the height and the room below are measured with
    // the controls alone.
    removeAnnotationsView();
    const QSize before = m_panelWindow->size();
    QScreen* target = QGuiApplication::screenAt(m_panelWindow->geometry().center());
    if (!target)
        target = screen();
    const QSize hint = toolPanel->sizeHint();
    // The largest of the three is taken, since a tool panel may have no valid size hint or a
    // height set by hand.
    const int toolHeight =
        std::max({hint.isValid() ? hint.height() : 0, toolPanel->minimumHeight(), toolPanel->height()});
    const int needed = toolHeight + m_panelLayout->spacing();
    // Both bottoms are last rows inside, so the difference is the number of free rows. With the
    // area ending at row 1039 and the window at 999 there are 40; tools of 48 plus spacing 6 need
    // 54 and go above.
    const int roomBelow =
        target ? target->availableGeometry().bottom() - m_panelWindow->geometry().bottom() : needed;
    m_annotationsBelow = roomBelow >= needed;
    m_annotationsView = toolPanel;
    toolPanel->setParent(m_panelWindow);
    m_panelLayout->insertWidget(m_annotationsBelow ? m_panelLayout->count() : 0, toolPanel, 0,
                                Qt::AlignLeft | Qt::AlignTop);
    toolPanel->show();
    layoutPanelWindow();
    if (!m_annotationsBelow) {
        // The controls stay where they are; the window grows upwards.
        m_placing = true;
        // Growing from 60 to 114 moves the window from 940 up to 886, which leaves the controls at
        // 940.
        m_panelWindow->move(m_panelWindow->pos() - QPoint(0, m_panelWindow->height() - before.height()));
        m_placing = false;
        m_placedPosition = m_panelWindow->pos();
    }
}

void VeskRecordingScreenWindowController::removeAnnotationsView()
{
    if (!m_annotationsView || !m_panelWindow)
        return;
    QWidget* toolPanel = m_annotationsView;
    m_annotationsView = nullptr;
    const int before = m_panelWindow->height();
    m_panelLayout->removeWidget(toolPanel);
    toolPanel->hide();
    // The tool panel is handed back without a parent: this class no longer deletes it.
    toolPanel->setParent(nullptr);
    layoutPanelWindow();
    if (!m_annotationsBelow) {
        m_placing = true;
        // Undoes the upward growth: shrinking from 114 to 60 moves the window down by 54.
        m_panelWindow->move(m_panelWindow->pos() + QPoint(0, before - m_panelWindow->height()));
        m_placing = false;
        m_placedPosition = m_panelWindow->pos();
    }
    m_annotationsBelow = true;
}

// Stores only moves that came from outside this class, and only while the panel window belongs to
// the recording window.
void VeskRecordingScreenWindowController::savePanelFrame()
{
    if (!m_panelWindow || m_savingSuppressed || m_placing || !panelWindowIsChild())
        return;
    // A move we made ourselves arrives late when the window was hidden.
    if (m_placedPosition && *m_placedPosition == m_panelWindow->pos())
        return;
    // Once the window has been moved elsewhere the mark is dropped, so dragging it back to the
    // placed spot is stored too.
    m_placedPosition.reset();
    QScreen* at = QGuiApplication::screenAt(m_panelWindow->geometry().center());
    if (!at)
        at = m_panelWindow->screen();
    VeskPreferences::setLastRecordingControlsWindowFrame(QRectF(m_panelWindow->geometry()),
                                                         at ? at->name() : QString(), m_fullScreen);
}

bool VeskRecordingScreenWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // These two events come even while the panel window is hidden. A plain Show would not reach
    // the panel then, and its window could not be brought back.
    if (watched == m_panel &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
        // After the change has taken effect.
        QMetaObject::invokeMethod(this, &VeskRecordingScreenWindowController::followPanelVisibility,
                                  Qt::QueuedConnection);
    } else if (watched == m_panelWindow) {
        if (event->type() == QEvent::Move)
            savePanelFrame();
        else if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)
            updatePanelShape();
        else if (event->type() == QEvent::Show && onX11())
            AllDesktops::apply(m_panelWindow);
    } else if (watched == m_window && event->type() == QEvent::Show && onX11()) {
        AllDesktops::apply(m_window);
        // The single pixel lies outside the window's top-left corner, so no part of the window is
        // left.
        if (!CompositingManager::isRunning())
            m_window->setMask(QRegion(-1, -1, 1, 1));
    }
    return QObject::eventFilter(watched, event);
}
