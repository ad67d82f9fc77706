/*
 * Turns drags of two terminals into times, checks them and keeps labels and shadows in step. A
 * drag enters at terminalDragged, becomes a time through timeForPosition and goes to moveTerminal,
 * which either moves the terminal and tells the delegate or passes the refused time to
 * clampTerminal. Both paths end in layoutShadows. The clip's length is asked of the delegate each
 * time, so resetTerminals needs the delegate and the container to be set beforehand to place the
 * terminals at the clip's ends.
 */
#include "video/ui/VeskTerminalsControl.h"

#include "foundation/ui/controls/GlowingNSView.h"
#include "video/ui/VeskTerminalsControlDelegate.h"
#include "video/ui/VeskTimeLabel.h"

#include <QLabel>

#include <cmath>

namespace {

const QColor shadeColour = QColor::fromRgbF(0, 0, 0, 0.5);
const QColor clearColour = QColor::fromRgbF(0, 0, 0, 0);
const QColor red = QColor(255, 59, 48);
const QColor green = QColor(40, 205, 65);

// Back to a plain fill of the colour, without any pulse.
void settle(GlowingNSView* view, const QColor& colour)
{
    if (!view)
        return;
    // The colour goes in through startGlowing, so the animation and the effect can be removed only
    // afterwards.
    view->startGlowing(colour, 1.0, 1.0);
    delete view->glowAnimation();
    view->setGraphicsEffect(nullptr);
    view->update();
}

void glow(GlowingNSView* view, const QColor& colour)
{
    if (view)
        view->startGlowing(colour, VeskTerminalsControl::GLOW_INTENSITY, 0.0);
}

} // namespace

VeskTerminalsControl::VeskTerminalsControl(QObject* parent)
    : QObject(parent), m_ownRight(std::make_unique<VeskTerminal>()),
      m_ownLeft(std::make_unique<VeskTerminal>())
{
    // Stand-ins until the editor's layout gives its own.
    setRTerminal(m_ownRight.get());
    // The control keeps owning this terminal and the one above after others replace them, since
    // the setters store guarded pointers and take no ownership.
    setLTerminal(m_ownLeft.get());
}

VeskTerminalsControl::~VeskTerminalsControl() = default;

void VeskTerminalsControl::setRTerminal(VeskTerminal* terminal)
{
    m_rTerminal = terminal;
    if (terminal)
        terminal->setDelegate(this);
}

void VeskTerminalsControl::setLTerminal(VeskTerminal* terminal)
{
    m_lTerminal = terminal;
    if (terminal)
        terminal->setDelegate(this);
}

void VeskTerminalsControl::setTimeline(VeskTerminalTimeline* timeline)
{
    m_timeline = timeline;
    if (timeline)
        timeline->setDelegate(this);
}

void VeskTerminalsControl::setLTimelineShadow(GlowingNSView* view)
{
    m_lShadow = view;
    settle(view, shadeColour);
}

void VeskTerminalsControl::setRTimelineShadow(GlowingNSView* view)
{
    m_rShadow = view;
    settle(view, shadeColour);
}

void VeskTerminalsControl::setMiddleTimelineShadow(GlowingNSView* view)
{
    m_middleShadow = view;
    settle(view, clearColour);
}

qint64 VeskTerminalsControl::clipLength() const
{
    return m_delegate ? m_delegate->clipDuration() : 0;
}

QRectF VeskTerminalsControl::containerFrame() const
{
    // geometry() is in the coordinates of the container's parent, so the terminals, shadows and
    // playhead must share that parent for their positions to agree. Without a container the track
    // is empty.
    return m_containerView ? QRectF(m_containerView->geometry()) : QRectF();
}

void VeskTerminalsControl::highlightForCrop()
{
    glow(m_lShadow, red);
    glow(m_rShadow, red);
    glow(m_middleShadow, green);
}

void VeskTerminalsControl::highlightForCut()
{
    glow(m_lShadow, green);
    glow(m_rShadow, green);
    glow(m_middleShadow, red);
}

void VeskTerminalsControl::clearHighlight()
{
    settle(m_lShadow, shadeColour);
    settle(m_rShadow, shadeColour);
    settle(m_middleShadow, clearColour);
}

void VeskTerminalsControl::movePlayHead(qint64 time)
{
    if (!m_playHead)
        return;
    const double x = xPosition(time, containerFrame());
    // Only x follows the time; the playhead is centred on it and keeps its own height in the
    // parent.
    m_playHead->move(int(std::lround(x - 0.5 * m_playHead->width())), m_playHead->y());
}

// On a track starting at 20 and 400 wide, 2500 ms of a 10000 ms clip lies at 120. Times outside
// the clip are not limited and land outside the track.
double VeskTerminalsControl::xPosition(qint64 time, const QRectF& rect) const
{
    const qint64 clip = clipLength();
    if (clip <= 0)
        return 0;
    return rect.x() + rect.width() * (double(time) / double(clip));
}

qint64 VeskTerminalsControl::timeForPosition(double x) const
{
    const QRectF track = containerFrame();
    const double end = track.x() + track.width();
    // Without a container the end is zero, and dividing by it must be avoided.
    if (end == 0)
        return 0;
    return std::llround(double(clipLength()) * (x / end));
}

// Both ends of the clip are allowed. The other terminal's time is worked out from where it stands,
// not from its stored timePosition: with the left one at 3000, the right one may go to 3010 but
// not to 3009. A terminal that is neither of the two is refused.
bool VeskTerminalsControl::isLegal(VeskTerminal* terminal, qint64 time) const
{
    if (time < 0 || time > clipLength())
        return false;
    if (!terminal || !m_lTerminal || !m_rTerminal)
        return false;
    if (terminal == m_rTerminal)
        return time - timeForPosition(m_lTerminal->centerX()) >= minimumGap;
    if (terminal == m_lTerminal)
        return timeForPosition(m_rTerminal->centerX()) - time >= minimumGap;
    return false;
}

void VeskTerminalsControl::showTime(VeskTerminal* terminal, qint64 time)
{
    terminal->setTimePosition(time);
    if (VeskTimeLabel* label = terminal->timeLabel()) {
        label->setTime(time);
        // setTime alone leaves the old text in place. updateText also signals the terminal, which
        // centres the label again for its new width.
        label->updateText();
    }
}

void VeskTerminalsControl::resetTerminals()
{
    const QRectF track = containerFrame();
    if (m_lTerminal) {
        // QRect::center() rounds down for an even height, and the half makes up for it. A 48 high
        // terminal at y 10 has its integer centre at 33; 33.5 leads back to y 10, while 33 would
        // lift it one pixel on each reset.
        m_lTerminal->centerAt(track.x(), m_lTerminal->geometry().center().y() + 0.5);
        showTime(m_lTerminal, 0);
    }
    if (m_rTerminal) {
        m_rTerminal->centerAt(track.x() + track.width(), m_rTerminal->geometry().center().y() + 0.5);
        showTime(m_rTerminal, clipLength());
    }
    layoutShadows();
}

// The terminal itself moves by deltaX; centerX is only passed on to the delegate. The delegate
// hears of accepted moves, not of clamped ones.
void VeskTerminalsControl::moveTerminal(VeskTerminal* terminal, qint64 time, double deltaX,
                                        const QPointF& mousePoint, double centerX)
{
    if (!isLegal(terminal, time)) {
        clampTerminal(terminal, time);
        return;
    }
    terminal->moveBy(deltaX, mousePoint);
    showTime(terminal, time);
    layoutShadows();
    if (!m_delegate)
        return;
    if (terminal == m_rTerminal)
        m_delegate->rightTerminalWasDraggedTo(QPointF(centerX, 0), time);
    else if (terminal == m_lTerminal)
        m_delegate->leftTerminalWasDraggedTo(QPointF(centerX, 0), time);
}

void VeskTerminalsControl::clampTerminal(VeskTerminal* terminal, qint64 time)
{
    if (!terminal || !m_lTerminal || !m_rTerminal)
        return;
    const QRectF track = containerFrame();
    // These values stand when no case below applies, as for a left terminal refused at a time
    // between zero and its stored one.
    qint64 target = terminal->timePosition();
    double x = terminal->centerX();
    // The direction is judged against the stored time. A right terminal at 8000 in a 10000 ms
    // clip, dragged to 10400, goes to the clip's end.
    if (time > terminal->timePosition()) {
        if (terminal == m_rTerminal) {
            target = clipLength();
            x = track.x() + track.width();
        } else {
            target = m_rTerminal->timePosition();
            x = xPosition(target, track);
        }
    } else if (terminal == m_rTerminal) {
        target = m_lTerminal->timePosition();
        x = xPosition(target, track);
    } else if (time < 0) {
        // Dragged before the start: onto the start, as the right one goes to the end.
        target = 0;
        x = track.x();
    }
    showTime(terminal, target);
    // The drag's reference becomes the clamped centre instead of the pointer. With the terminal
    // held at 420 and the pointer back at 410, the next delta is -10 and the handle meets the
    // pointer again.
    terminal->setCenterX(x, QPointF(x, 0));
    terminal->setLastLegalMousePointLoc(QPointF(x, 0));
    layoutShadows();
}

void VeskTerminalsControl::terminalBeganDrag(VeskTerminal* terminal, const QPointF& point)
{
    // Remembering the press point keeps a handle grabbed off its centre from jumping on the first
    // move.
    terminal->setLastLegalMousePointLoc(point);
}

void VeskTerminalsControl::terminalDragged(VeskTerminal* terminal, const QPointF& point)
{
    // Measured from the last accepted point: pressed at 103 with the centre at 100, a move to 108
    // gives a delta of 5 and a centre of 105.
    const double deltaX = point.x() - terminal->lastLegalMousePointLoc().x();
    VeskTerminal* const frameOf = terminal == m_rTerminal ? m_rTerminal.data() : m_lTerminal.data();
    const double centerX = (frameOf ? frameOf->centerX() : 0) + deltaX;
    moveTerminal(terminal, timeForPosition(centerX), deltaX, point, centerX);
}

void VeskTerminalsControl::timelineClickedOrDraggedAtMousePoint(const QPointF& point)
{
    // The playhead is not moved here; that takes a separate call to movePlayHead.
    if (m_delegate)
        m_delegate->playheadDraggedToTime(timeForPosition(point.x()));
}

void VeskTerminalsControl::layoutShadows()
{
    const QRectF track = containerFrame();
    if (!m_lTerminal || !m_rTerminal || track.isEmpty())
        return;
    const int top = int(track.y());
    const int height = int(track.height());
    // Each terminal's centre is rounded once and used by both shadows that meet there, so no gap
    // or overlap appears. On a track from 20 to 420, centres at 120 and 320 give widths of 100,
    // 200 and 100. A width that would be negative becomes zero.
    const int left = int(std::lround(m_lTerminal->centerX()));
    const int right = int(std::lround(m_rTerminal->centerX()));
    const int trackLeft = int(track.x());
    const int trackRight = int(track.x() + track.width());
    if (m_lShadow)
        m_lShadow->setGeometry(trackLeft, top, qMax(0, left - trackLeft), height);
    if (m_middleShadow)
        m_middleShadow->setGeometry(left, top, qMax(0, right - left), height);
    if (m_rShadow)
        m_rShadow->setGeometry(right, top, qMax(0, trackRight - right), height);
}
