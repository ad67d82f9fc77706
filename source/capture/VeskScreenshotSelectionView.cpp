/*
 * Runs one selection overlay from its creation to the report of the user's choice. Mouse, key and
 * HUD events end in calls to the selection delegate, while drawSelection() stores the rectangle
 * that paintEvent() leaves undimmed. The initialising call builds the labels and the HUD from the
 * recording flags, so those must be set first. A press, its moves and the release share
 * m_hasMoved, which tells a drag from a click. Since a delegate call may destroy the view, several
 * handlers check a QPointer to themselves before touching members again.
 */
#include "capture/VeskScreenshotSelectionView.h"

#include "capture/KivraSelectionViewController.h"
#include "capture/ScreenshotSelectionOption.h"
#include "capture/SegmentControlView.h"
#include "capture/VeskScreenshotSelectionViewDelegate.h"
#include "capture/VeskSessionPreferences.h"
#include "foundation/VeskPreferences.h"
#include "platform/Log.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>

#include <cmath>

namespace {

// The application's dark background, over which the screen is dimmed.
const QColor kDimColor = QColor::fromRgbF(0.22f, 0.271f, 0.353f, 0.8f);

} // namespace

VeskScreenshotSelectionView::VeskScreenshotSelectionView(const QRect& screenFrame, QWidget* parent)
    : QWidget(parent), m_screenFrame(screenFrame)
{
    setObjectName(QStringLiteral("screenShotView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends moves only while a button is held, and the coordinates could not
    // follow a hovering pointer.
    setMouseTracking(true);
    resize(screenFrame.size());
}

VeskScreenshotSelectionView::~VeskScreenshotSelectionView() = default;

// Resets the state of an earlier selection and builds the child widgets. The option is stored
// before addHud() runs, because the HUD takes its selected segment from it. A second call would
// add another set of children on top of the first.
void VeskScreenshotSelectionView::initilizeViewWithDragEnabled(bool dragEnabled, unsigned option)
{
    m_selectionOption = option;
    m_scrollingCaptureInProgress = false;
    m_rightClicked = false;
    m_chosePriorSelection = false;
    m_dragEnabled = dragEnabled;

    auto* coordinates = new QLabel(this);
    coordinates->setObjectName(QStringLiteral("coordinates"));
    coordinates->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    coordinates->setAttribute(Qt::WA_TransparentForMouseEvents);
    coordinates->resize(100, CoordinatesHeight);
    coordinates->hide();
    m_coordinates = coordinates;
    // Only a drag has coordinates to show.
    if (!dragEnabled) {
        delete coordinates;
        m_coordinates = nullptr;
    }

    auto* countdown = new QLabel(this);
    countdown->setObjectName(QStringLiteral("countdownLabel"));
    countdown->setAlignment(Qt::AlignCenter);
    countdown->setStyleSheet(QStringLiteral("color: white; font-size: 96px; font-weight: bold;"
                                            " background: rgba(0, 0, 0, 120); border-radius: 20px;"));
    countdown->setAttribute(Qt::WA_TransparentForMouseEvents);
    countdown->resize(160, 160);
    countdown->hide();
    m_countdownLabel = countdown;

    setCursor(dragEnabled ? Qt::CrossCursor : Qt::ArrowCursor);
    if (VeskPreferences::showScreenshotOverlay() && !m_recordingRuns)
        addHud();
}

// Creates the HUD and its controller, keeping them only if both loaded. On failure the member
// pointers stay null, so hideInfoLabel() and resizeEvent() skip the HUD and the selection works
// without it.
void VeskScreenshotSelectionView::addHud()
{
    auto* controller = new KivraSelectionViewController(this);
    controller->setSelectionOption(m_selectionOption);
    controller->setIsScreenshot(!m_recordingSelection);
    KivraSelectionView* hud = controller->view(this);
    if (!hud || !controller->isUILoaded()) {
        Log::error(
            QStringLiteral("[screenshot] Selection overlay nib did not load correctly (view: %1). Showing "
                           "selection without the help overlay.")
                .arg(hud ? hud->objectName() : QStringLiteral("(null)")));
        if (hud)
            hud->deleteLater();
        controller->deleteLater();
        return;
    }
    m_selectionViewController = controller;
    m_kivraSelectionView = hud;
    hud->setDelegate(this);
    hud->setGeometry(rect());
    hud->show();
    // With nothing remembered for this kind of selection, the HUD has no previous area to offer.
    if (previousArea().isEmpty())
        controller->hideLastSelection();
    // Segment order is area 0, delayed 1, scrolling 2; another option value leaves the control's
    // index as it is.
    switch (m_selectionOption) {
    case ScreenshotSelectionDelayed:
        hud->control()->setSelectedIndex(1);
        break;
    case ScreenshotSelectionScrolling:
        hud->control()->setSelectedIndex(2);
        break;
    case ScreenshotSelectionArea:
        hud->control()->setSelectedIndex(0);
        break;
    default:
        break;
    }
    // The countdown label was created before the HUD, so it would otherwise be stacked beneath it.
    if (m_countdownLabel)
        m_countdownLabel->raise();
}

void VeskScreenshotSelectionView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_kivraSelectionView)
        m_kivraSelectionView->setGeometry(rect());
}

// Repaints the union of the old and new rectangles, so that the part the selection has left is
// dimmed again. With an old one at (10, 10) and a new one at (20, 20), both 50 by 50, the union is
// 60 by 60 at (10, 10), and the extra pixel on each side makes it 62 by 62 at (9, 9).
void VeskScreenshotSelectionView::drawSelection(const QRectF& rect)
{
    const QRectF old = m_selectedRect;
    m_selectedRect = rect;
    update(old.united(rect).toAlignedRect().adjusted(-1, -1, 1, 1));
}

// Takes the size the view has now; a later resize does not enlarge the selection.
void VeskScreenshotSelectionView::configureAsFullScreenSelection()
{
    drawSelection(QRectF(rect()));
}

void VeskScreenshotSelectionView::hideInfoLabel()
{
    if (m_kivraSelectionView)
        m_kivraSelectionView->hide();
}

void VeskScreenshotSelectionView::hideCoordinatesLabel()
{
    if (m_coordinates)
        m_coordinates->hide();
}

// Centres the number in the selection and hides it at zero or below. For a selection at x 100 that
// is 400 wide, the 160 wide label goes to 100 + (400 - 160) / 2 = 220. The move comes before
// letSelectionThrough(), which reads the label's geometry for the mask.
void VeskScreenshotSelectionView::updateCountdownLabel(qint64 value)
{
    if (!m_countdownLabel)
        return;
    m_countdownLabel->setVisible(value > 0);
    m_countdownLabel->setText(QString::number(value));
    const QSizeF size = m_countdownLabel->size();
    m_countdownLabel->move(QPointF(m_selectedRect.x() + (m_selectedRect.width() - size.width()) / 2,
                                   m_selectedRect.y() + (m_selectedRect.height() - size.height()) / 2)
                               .toPoint());
    if (value > 0)
        letSelectionThrough();
}

void VeskScreenshotSelectionView::letSelectionThrough()
{
    // The still would hide what the user does underneath while the countdown
    // runs: the window is cut to leave the selection out (but the number).
    if (m_backdrop.isNull() || m_selectedRect.isEmpty() || !window())
        return;
    // The mask is in window coordinates, while the selection and the label are in the view's.
    const QPoint offset = mapTo(window(), QPoint(0, 0));
    QRegion shape(window()->rect());
    // The selection is cut out first and the label added afterwards; the other way round, the cut
    // would remove the number as well. The shape starts from the full window on each call, so
    // earlier holes do not add up.
    shape -= m_selectedRect.toAlignedRect().translated(offset);
    if (m_countdownLabel && m_countdownLabel->isVisible())
        shape += m_countdownLabel->geometry().translated(offset);
    window()->setMask(shape);
}

// Fractions are cut toward zero, so (12.9, 7.2) reads "12, 7". The width then follows the new
// text, and the height stays fixed.
void VeskScreenshotSelectionView::setCoordinatesValue(const QPointF& value)
{
    if (!m_coordinates)
        return;
    m_coordinates->setText(
        QStringLiteral("%1, %2").arg(qint64(std::trunc(value.x()))).arg(qint64(std::trunc(value.y()))));
    m_coordinates->resize(m_coordinates->sizeHint().width(), CoordinatesHeight);
}

// The offsets give the label's left and bottom edges, whereas move() wants the top, hence the
// subtracted height. For a pointer at (100, 100) the left edge is 108, the bottom 122 and, with a
// height of 20, the top 102.
void VeskScreenshotSelectionView::setCoordinatesLabelPosition(const QPointF& pointer)
{
    if (!m_coordinates)
        return;
    m_coordinates->move(int(std::floor(pointer.x() + CoordinatesOffsetX)),
                        int(std::floor(pointer.y() + CoordinatesOffsetY)) - m_coordinates->height());
}

// Value and position are separate so that a caller can show something other than the pointer's
// place, such as the selection's size, beside the pointer. Hovering passes the same point for
// both.
void VeskScreenshotSelectionView::setCoordinatesValue(const QPointF& value, const QPointF& pointer)
{
    setCoordinatesValue(value);
    setCoordinatesLabelPosition(pointer);
    if (m_coordinates)
        m_coordinates->show();
}

void VeskScreenshotSelectionView::setBackdrop(const QImage& still)
{
    m_backdrop = still;
    update();
}

// Scales each axis by image pixels per view unit. With a 3840 by 2160 still on a 1920 by 1080
// view, (100, 50) sized 200 by 100 becomes (200, 100) sized 400 by 200. A view without width or
// height uses a factor of 1, which avoids dividing by zero.
QRectF VeskScreenshotSelectionView::backdropSource(const QRectF& rect) const
{
    const qreal scaleX = width() > 0 ? qreal(m_backdrop.width()) / width() : 1;
    const qreal scaleY = height() > 0 ? qreal(m_backdrop.height()) / height() : 1;
    return QRectF(rect.x() * scaleX, rect.y() * scaleY, rect.width() * scaleX, rect.height() * scaleY);
}

void VeskScreenshotSelectionView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    if (m_backdrop.isNull()) {
        // A compositing manager shows the screen through the overlay.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // Once the previous area is chosen, the dimming goes from the whole overlay, not just from
        // the selection.
        painter.fillRect(dirty, m_chosePriorSelection ? QColor(Qt::transparent) : kDimColor);
        // Source mode replaces the pixels along with their alpha. Under the default mode a
        // transparent fill would change nothing, and the selection would stay dimmed.
        if (!m_selectedRect.isEmpty())
            painter.fillRect(m_selectedRect, Qt::transparent);
        return;
    }
    // The still, dimmed as the translucent overlay would dim the screen, and
    // clear inside the selection.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Only the part to be repainted is copied, with its source rectangle scaled to match.
    painter.drawImage(QRectF(dirty), m_backdrop, backdropSource(QRectF(dirty)));
    if (m_chosePriorSelection)
        return;
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(dirty, kDimColor);
    // The undimmed copy is limited to the repainted part, and its source is computed from the same
    // cut rectangle so that the image does not shift.
    const QRectF clear = m_selectedRect.intersected(QRectF(dirty));
    if (!clear.isEmpty()) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(clear, m_backdrop, backdropSource(clear));
    }
}

void VeskScreenshotSelectionView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (m_scrollingCaptureInProgress)
        return;
    // Keys go to the screen under the pointer.
    window()->raise();
    window()->activateWindow();
    setFocus(Qt::MouseFocusReason);
}

void VeskScreenshotSelectionView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (!m_scrollingCaptureInProgress)
        hideCoordinatesLabel();
}

void VeskScreenshotSelectionView::mousePressEvent(QMouseEvent* event)
{
    if (m_scrollingCaptureInProgress || event->button() != Qt::LeftButton)
        return;
    // Cleared on each left press; a value left from the last drag would make the next plain click
    // end as a drag.
    m_hasMoved = false;
    if (m_selectionDelegate)
        m_selectionDelegate->selectionViewDidStartSelection(this, event->position());
}

void VeskScreenshotSelectionView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_scrollingCaptureInProgress)
        return;
    if (event->buttons() & Qt::LeftButton) {
        // There is no minimum distance: one move with the left button down is enough for the
        // release to count as a drag, provided dragging is enabled.
        m_hasMoved = true;
        if (m_dragEnabled && m_selectionDelegate)
            m_selectionDelegate->selectionViewDidChangeSelection(this, event->position());
        return;
    }
    setCoordinatesValue(event->position(), event->position());
}

// Ends the gesture in one of three ways: a drag ends the selection, a click with the scrolling
// option closes the overlay, and otherwise the whole area is selected. With dragging disabled the
// last applies even if the pointer moved.
void VeskScreenshotSelectionView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_scrollingCaptureInProgress || event->button() != Qt::LeftButton || m_rightClicked)
        return;
    // The delegate may close the overlays; they go once this event is over.
    const QPointer<VeskScreenshotSelectionView> self(this);
    if (m_dragEnabled && m_hasMoved) {
        if (m_selectionDelegate)
            m_selectionDelegate->selectionViewDidEndSelection(this, event->position());
        if (!self)
            return;
        // Comes after the delegate call, so a recording rectangle the delegate puts on the view by
        // then is stored too.
        VeskSessionPreferences::sessionPreferences().setLastScreenSelection(this);
        unsetCursor();
        // From here a scrolling capture ignores the mouse, and Return closes the overlay instead
        // of reusing an area.
        m_scrollingCaptureInProgress = m_selectionOption == ScreenshotSelectionScrolling;
    } else if (m_dragEnabled && m_selectionOption == ScreenshotSelectionScrolling) {
        // A click without a drag has nothing to scroll.
        if (m_selectionDelegate)
            m_selectionDelegate->closeSelectionViewWithKeyDown(false);
        if (self)
            unsetCursor();
    } else {
        // Set before the delegate is told, so that selectedRect() already returns the whole view
        // during the call.
        m_selectedRect = QRectF(rect());
        if (m_selectionDelegate)
            m_selectionDelegate->selectionViewDidSelectWholeArea(this);
    }
}

void VeskScreenshotSelectionView::keyPressEvent(QKeyEvent* event)
{
    const bool scrolling = m_selectionOption == ScreenshotSelectionScrolling;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With the scrolling option Return acts only once the capture runs; before that it is
        // swallowed without effect.
        if (m_scrollingCaptureInProgress) {
            if (m_selectionDelegate)
                m_selectionDelegate->closeSelectionViewWithKeyDown(false);
        } else if (!scrolling) {
            reusePreviousArea();
        }
        return;
    case Qt::Key_Escape:
        if (m_selectionDelegate)
            m_selectionDelegate->closeSelectionViewWithKeyDown(true);
        return;
    case Qt::Key_Space:
        if (!scrolling) {
            selectWindowTapped();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

// Recordings and screenshots remember their areas separately, so neither offers the other's.
QRectF VeskScreenshotSelectionView::previousArea() const
{
    const VeskSessionPreferences& session = VeskSessionPreferences::sessionPreferences();
    return m_recordingSelection ? session.getLastVideoSelectionRect() : session.getLastImageSelectionRect();
}

void VeskScreenshotSelectionView::reusePreviousArea()
{
    if (m_recordingSelection) {
        // The area is only chosen: the overlay stays, dimmed, with its HUD.
        const QRectF remembered = previousArea();
        if (!remembered.isEmpty() && m_selectionDelegate)
            m_selectionDelegate->selectionViewDidChooseToReselect(this, remembered);
        return;
    }
    hideInfoLabel();
    m_chosePriorSelection = true;
    update();
    // The remembered rectangle is global, but m_selectedRect is local to the view. On a screen
    // whose top left is (1920, 0), an area at (2020, 150) is stored as (100, 150), while the
    // delegate still receives the global one. With nothing remembered, the overlay closes as it
    // does for Escape.
    const QRectF remembered = previousArea();
    if (remembered.isNull() || remembered == QRectF()) {
        if (m_selectionDelegate)
            m_selectionDelegate->closeSelectionViewWithKeyDown(true);
        return;
    }
    // Capture rectangles are global with a top-left origin, like ours.
    m_selectedRect = remembered.translated(-QPointF(m_screenFrame.topLeft()));
    const QPointer<VeskScreenshotSelectionView> self(this);
    if (m_selectionDelegate)
        m_selectionDelegate->selectionViewDidChooseToReselect(this, remembered);
    if (self)
        unsetCursor();
}

void VeskScreenshotSelectionView::selectWindowTapped()
{
    if (m_scrollingCaptureInProgress)
        return;
    // Makes mouseReleaseEvent() ignore releases until endWindowSelection() clears it, so a click
    // meant to pick a window does not select the whole area.
    m_rightClicked = true;
    const QPointer<VeskScreenshotSelectionView> self(this);
    if (m_selectionDelegate)
        m_selectionDelegate->didChooseToSelectWindow(this);
    if (self)
        unsetCursor();
}

void VeskScreenshotSelectionView::disableOverlay()
{
    VeskPreferences::setShowScreenshotOverlay(false);
    const QPointer<VeskScreenshotSelectionView> self(this);
    // Deferred to the event loop, so the overlay is not closed while the call that led here is
    // still running. The timer is bound to this view and does not fire if the view is gone by
    // then.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_selectionDelegate)
            return;
        // Copied to a local because closing may destroy the view, and the second call must not
        // read the member through it.
        VeskScreenshotSelectionViewDelegate* delegate = self->m_selectionDelegate;
        delegate->closeSelectionViewWithKeyDown(true);
        delegate->overlayDisabled();
    });
}

void VeskScreenshotSelectionView::didSelectActionWithAction(int action)
{
    switch (action) {
    case KivraSelectionView::WindowMode:
        selectWindowTapped();
        break;
    case KivraSelectionView::PreviousArea:
        if (m_selectionOption != ScreenshotSelectionScrolling)
            reusePreviousArea();
        break;
    case KivraSelectionView::Cancel:
        if (m_selectionDelegate)
            m_selectionDelegate->closeSelectionViewWithKeyDown(true);
        break;
    default:
        break;
    }
}

// Only passes the segment on; m_selectionOption keeps its value here.
void VeskScreenshotSelectionView::didChangeSelectionWithIndex(int index)
{
    if (m_selectionDelegate)
        m_selectionDelegate->didChangeOption(index);
}
