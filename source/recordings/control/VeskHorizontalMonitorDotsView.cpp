/*
 * Turns the level notifications of the shared microphone monitor into painted dots, and clicks
 * into messages for the delegate. The level and stop observers both end in m_lit, the one changing
 * value paintEvent() reads. A click takes a separate path: it checks the microphone permission
 * first and only then asks the monitor whether it has heard anything. Without a delegate the dots
 * still work and clicks do nothing.
 */
#include "recordings/control/VeskHorizontalMonitorDotsView.h"

#include "foundation/VeskPreferences.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/Permissions.h"
#include "recordings/VeskMicrophoneMonitor.h"
#include "recordings/control/MicrophoneMonitorDelegate.h"

#include <QMouseEvent>
#include <QPainter>

VeskHorizontalMonitorDotsView::VeskHorizontalMonitorDotsView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VeskHorizontalMonitorDotsView"));
    setCursor(Qt::PointingHandCursor);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    m_observer = int(center.addObserver(
        VeskMicrophoneMonitor::LevelChangedNotification,
        [this](const Notification& note) {
            // The average power is preferred; the peak hold value stands in when the notification
            // carries no average.
            setLevel(note.userInfo
                         .value(VeskMicrophoneMonitor::AveragePowerLevelKey,
                                note.userInfo.value(VeskMicrophoneMonitor::PeakHoldKey))
                         .toFloat());
        },
        this, NotificationCenter::Delivery::Queued));
    m_stopObserver = int(center.addObserver(
        VeskMicrophoneMonitor::StoppedNotification,
        [this](const Notification&) {
            // Set directly rather than through setLevel(), since a stopped monitor has no level to
            // convert.
            m_lit = 0;
            update();
        },
        this, NotificationCenter::Delivery::Queued));
}

VeskHorizontalMonitorDotsView::~VeskHorizontalMonitorDotsView()
{
    // Both observers were registered under this object, so one call ends them. Their lambdas
    // capture `this` and must not outlive it.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void VeskHorizontalMonitorDotsView::setLevel(float level)
{
    // Band 0 is silence; bands above it light one more dot each.
    const int band = VeskMicrophoneMonitor::levelBand(level);
    // With five dots, band 3 lights three, band 7 is clamped to five, and a negative band lights
    // the whole row.
    const int lit = band < 0 ? DotCount : std::clamp(band, 0, int(DotCount));
    // Readings that stay within one band cause no repaint.
    if (lit == m_lit)
        return;
    m_lit = lit;
    update();
}

QSize VeskHorizontalMonitorDotsView::sizeHint() const
{
    return QSize(DotCount * 10, 10);
}

void VeskHorizontalMonitorDotsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal step = qreal(width()) / DotCount;
    // The smaller of column width and height decides, so dots stay round and inside the widget. At
    // the hinted 50 by 10 the step is 10 and the radius 3, with centres at x = 5, 15, 25, 35 and
    // 45.
    const qreal radius = std::min(step, qreal(height())) * 0.3;
    for (int i = 0; i < DotCount; ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(i < m_lit ? QColor(52, 199, 89) : QColor(160, 160, 160, 110));
        painter.drawEllipse(QPointF(step * (i + 0.5), height() / 2.0), radius, radius);
    }
}

void VeskHorizontalMonitorDotsView::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that was pressed even if the pointer has left it, so
    // dragging off the dots calls the click off.
    if (!rect().contains(event->position().toPoint()))
        return;
    const Permissions::Status access = Permissions::shared().microphoneStatus();
    if (access != Permissions::Status::Authorized) {
        // Nothing prompts here: the answer is the current state.
        if (m_delegate)
            m_delegate->microphoneAccessChanged(false);
        return;
    }
    // Silence is reported only when the user wants sound; with sound off it is expected.
    if (VeskPreferences::shouldRecordWithSound() && !VeskMicrophoneMonitor::shared().audioDetected() &&
        m_delegate)
        m_delegate->noAudioDetected({});
}
