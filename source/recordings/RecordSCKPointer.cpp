/*
 * Shows the highlight window at pointer events during a recording and hides it when an event does
 * not qualify. The monitor calls back into the recorder, which decides afresh at each event from
 * the platform, its own flag and SCContext's current stream and type.
 */
#include "recordings/RecordSCK.h"

#include "recordings/MousePointerWindow.h"
#include "recordings/PointerEventMonitor.h"
#include "recordings/SCContext.h"

#include <QGuiApplication>

#include <cmath>

void RecordSCK::startGlobalMouseMonitor()
{
    // The monitor belongs to this object, so its callback holds the recorder weakly; a strong
    // pointer would make a cycle.
    std::weak_ptr<RecordSCK> weak = weak_from_this();
    m_mouseMonitor = std::make_unique<PointerEventMonitor>(
        [weak](int type, QPointF location) {
            auto self = weak.lock();
            if (!self)
                return;
            // A scroll leaves the window as it is.
            if (type == PointerEventMonitor::ScrollWheel)
                return;
            const bool onDisplay = QGuiApplication::platformName() == QLatin1String("xcb");
            const bool finite = std::isfinite(location.x()) && std::isfinite(location.y());
            if (onDisplay && self->highlightMouse() && SCContext::stream() &&
                SCContext::streamType() != StreamType::window && finite) {
                MousePointerWindow::instance()->showEvent(type, location);
                return;
            }
            if (MousePointerWindow::exists())
                MousePointerWindow::instance()->hide();
        },
        SCContext::screen() ? SCContext::screen()->xDisplay : QByteArray());
}

// Hides the highlight itself, since after the reset no further event comes to do it.
void RecordSCK::stopGlobalMouseMonitor()
{
    if (MousePointerWindow::exists())
        MousePointerWindow::instance()->hide();
    m_mouseMonitor.reset();
}
