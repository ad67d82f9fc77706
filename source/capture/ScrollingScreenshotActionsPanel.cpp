/*
 * Shows the three buttons of a running scrolling capture and turns clicks and pointer movement
 * into calls on the delegate, which owns the capture's status. Placement computes where the panel
 * goes and whether it had to be raised into the selection; the enter and leave handlers read that
 * result later, because a raised panel lies over the area being captured. The delegate has to be
 * set before the buttons do anything, and as a plain pointer it must outlive the panel or be
 * reset.
 */
#include "capture/ScrollingScreenshotActionsPanel.h"

#include "capture/ScrollCaptureManager.h"
#include "foundation/ui/controls/VeskHoverButton.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "platform/desktop/CaptureExclusion.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

ScrollingScreenshotActionsPanel::ScrollingScreenshotActionsPanel(QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint)
{
    setObjectName(QStringLiteral("ScrollingScreenshotActionsPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Showing the panel must not take the keyboard focus from the window that is active.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(PanelWidth, PanelHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    // Builds one button and wires its click to a method of the panel. The order of the calls below
    // is the order from left to right.
    auto button = [this, layout](const QString& title, void (ScrollingScreenshotActionsPanel::*action)()) {
        auto* b = new VeskHoverButton(this);
        b->setText(title);
        b->setAutoRepeat(false);
        connect(b, &QPushButton::clicked, this, action);
        layout->addWidget(b);
        return b;
    };
    m_done = button(tr("Done"), &ScrollingScreenshotActionsPanel::doneClicked);
    m_cancel = button(tr("Cancel"), &ScrollingScreenshotActionsPanel::cancelClicked);
    m_help = button(tr("Help"), &ScrollingScreenshotActionsPanel::helpClicked);
    CaptureExclusion::setExcluded(this);
    applyPanelStyle();
}

// Works in heights above the view's bottom edge and flips the result back to top-left coordinates
// at the end. With a view of 1080 rows from 0 and a selection ending at row 799, the selection
// starts 280 above the bottom; a panel 44 high gets y = 280 - 44 - 10 = 226, so its top is 1080 -
// 226 - 44 = 810, 10 below the selection.
QRect ScrollingScreenshotActionsPanel::placement(const QRect& selection, const QRect& view,
                                                 const QSize& panel, ActionPanelPosition* position,
                                                 QStringList* adjustments)
{
    // Measured from the view's bottom edge, as the layout rules are written.
    const int viewHeight = view.height();
    // QRect::bottom() is the last row inside the rectangle, so both edges need the + 1.
    const int selectionMinY = view.bottom() + 1 - (selection.bottom() + 1);
    int y = selectionMinY - panel.height() - 10;
    int x = selection.x() + selection.width() / 2 - panel.width() / 2;
    if (x + panel.width() > view.right() + 1) {
        x = view.right() + 1 - panel.width();
        if (adjustments)
            adjustments->append(QStringLiteral("Adjusted action panel right"));
    }
    // Checked after the right edge, so a panel wider than the view ends up aligned to the left.
    if (view.left() > x) {
        x = view.left();
        if (adjustments)
            adjustments->append(QStringLiteral("Adjusted action panel left"));
    }
    ActionPanelPosition where = ActionPanelPosition::bottom;
    // Asks for more than one further panel height beneath the panel, not just for it to fit. At
    // height 44, a selection 98 above the view's bottom gives y = 44 and is raised: y becomes 108,
    // which puts the panel's lower edge 10 above the selection's.
    if (y - panel.height() <= 0) {
        y = selectionMinY + 10;
        where = ActionPanelPosition::bottomRaised;
        if (adjustments)
            adjustments->append(QStringLiteral("Adjusted action panel up"));
    }
    if (position)
        *position = where;
    const int top = view.top() + viewHeight - y - panel.height();
    return QRect(QPoint(x, top), panel);
}

void ScrollingScreenshotActionsPanel::placeBelowSelection(const QRect& selection, const QRect& view)
{
    QStringList adjustments;
    // Storing the position in m_position is what switches the enter and leave handling on or off,
    // so a moved selection needs a new call of this method.
    const QRect frame = placement(selection, view, size(), &m_position, &adjustments);
    for (const QString& line : std::as_const(adjustments))
        ScrollCaptureKivraFeature::shared().log(line);
    move(frame.topLeft());
}

void ScrollingScreenshotActionsPanel::applyPanelStyle()
{
    const bool dark = Zovodazarize::isDarkMode();
    setStyleSheet(dark ? QStringLiteral("QPushButton { color: white; }")
                       : QStringLiteral("QPushButton { color: black; }"));
    update();
}

void ScrollingScreenshotActionsPanel::fadeIn()
{
    show();
    // Only a display server with translucent windows fades.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // On other platforms the early return leaves the window at its normal opacity; setting 0
    // before that check would keep it invisible there.
    setWindowOpacity(0);
    auto* animation = new QPropertyAnimation(this, "windowOpacity", this);
    animation->setDuration(400);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// A repeated click while the capture is already stopping is dropped, so the stop is not requested
// twice.
void ScrollingScreenshotActionsPanel::doneClicked()
{
    if (!m_delegate || m_delegate->status() == ScrollingScreenshotStatus::stopping)
        return;
    ScrollCaptureKivraFeature::shared().log(QStringLiteral("stopCapture: scrollingCaptureStopped"));
    m_delegate->stopCapture(int(ScrollingScreenshotStopCode::stopButton));
}

void ScrollingScreenshotActionsPanel::cancelClicked()
{
    if (!m_delegate || m_delegate->status() == ScrollingScreenshotStatus::canceling)
        return;
    m_delegate->cancelCapture(int(ScrollingScreenshotErrorCode::cancelButton));
}

void ScrollingScreenshotActionsPanel::helpClicked()
{
    if (m_delegate)
        m_delegate->presentHelp();
}

// A raised panel covers part of the selection, so the pointer can be on it and still inside the
// selected area. The status tells the delegate that the panel has the pointer. Other states, such
// as stopping or canceling, are left alone so that hovering cannot undo them.
void ScrollingScreenshotActionsPanel::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setCursor(Qt::PointingHandCursor);
    if (m_position != ActionPanelPosition::bottomRaised || !m_delegate)
        return;
    const auto status = m_delegate->status();
    if (status == ScrollingScreenshotStatus::capturing || status == ScrollingScreenshotStatus::paused)
        m_delegate->setStatus(ScrollingScreenshotStatus::actionPanelFocused);
}

// Reverses enterEvent(), but only if the status is still the one set there; a click on Done or
// Cancel may have changed it meanwhile. The pointer's place at this moment decides between
// capturing and paused.
void ScrollingScreenshotActionsPanel::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setCursor(Qt::ArrowCursor);
    if (m_position != ActionPanelPosition::bottomRaised || !m_delegate)
        return;
    if (m_delegate->status() == ScrollingScreenshotStatus::actionPanelFocused)
        m_delegate->setStatus(m_delegate->selectionContains(QCursor::pos())
                                  ? ScrollingScreenshotStatus::capturing
                                  : ScrollingScreenshotStatus::paused);
}

void ScrollingScreenshotActionsPanel::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The window background is translucent, so what lies outside this rounded shape stays
    // see-through.
    path.addRoundedRect(QRectF(rect()), 14, 14);
    painter.fillPath(path, Zovodazarize::isDarkMode() ? QColor(40, 40, 40, 235) : QColor(246, 246, 246, 235));
}
