#include "shell/WindowCloseMemoryRelease.h"

#include "platform/ProcessMemory.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace {
// Long enough for the window's deferred deletion and the work it started (an
// export's upload hands its bytes on) to be done.
constexpr int ReleaseAfterMs = 2000;
} // namespace

WindowCloseMemoryRelease::WindowCloseMemoryRelease(QObject* parent) : QObject(parent)
{
    m_release.setSingleShot(true);
    m_release.setInterval(ReleaseAfterMs);
    connect(&m_release, &QTimer::timeout, this, [] { ProcessMemory::releaseFreedMemory(); });
    if (QCoreApplication* const application = QCoreApplication::instance())
        application->installEventFilter(this);
}

bool WindowCloseMemoryRelease::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow())
        m_release.start();
    return QObject::eventFilter(watched, event);
}
