/*
 * Lends a virtual pointer to remote desktop sessions and turns its wheel on request. CreateSession
 * records the path, Start makes the pointer if needed and marks the session started, and scroll
 * steps are acted on only for started sessions. All sessions share the one pointer, which stays
 * after a session closes.
 */
#include "support/portal/StandInRemoteDesktop.h"

#include "support/portal/StandInSession.h"
#include "support/wayland/VirtualPointer.h"

#include <cstdio>

namespace {
constexpr uint verticalAxis = 0;
// The space of the pointer's absolute moves, which this never makes.
constexpr unsigned pointerSpace = 1;
} // namespace

StandInRemoteDesktop::StandInRemoteDesktop(QObject* parent) : QDBusAbstractAdaptor(parent) {}

// Defined here, where VirtualPointer is a complete type, because the unique_ptr needs that to
// delete it.
StandInRemoteDesktop::~StandInRemoteDesktop() = default;

uint StandInRemoteDesktop::CreateSession(const QDBusObjectPath& handle, const QDBusObjectPath& session,
                                         const QString& appId, const QVariantMap& options,
                                         QVariantMap& results)
{
    Q_UNUSED(handle);
    Q_UNUSED(options);
    const QString path = session.path();
    m_sessions.insert(path);
    // Both sets drop the path together, so a closed session can no longer scroll.
    StandInSession::open(path, [this, path] {
        m_sessions.remove(path);
        m_started.remove(path);
    });
    std::printf("portal: remote desktop session %s for \"%s\"\n", qPrintable(path), qPrintable(appId));
    std::fflush(stdout);
    results.insert(QStringLiteral("session_handle"), path);
    return 0;
}

uint StandInRemoteDesktop::SelectDevices(const QDBusObjectPath& handle, const QDBusObjectPath& session,
                                         const QString& appId, const QVariantMap& options,
                                         QVariantMap& results)
{
    Q_UNUSED(handle);
    Q_UNUSED(appId);
    Q_UNUSED(results);
    const uint types = options.value(QStringLiteral("types"), pointerDevice).toUInt();
    std::printf("portal: remote desktop devices %u asked\n", types);
    std::fflush(stdout);
    // A request passes if the pointer bit is among its types: 3 & 2 is 2, so it gets 0, while 1 &
    // 2 is 0 and gets 2. Without a types option the pointer is assumed.
    return m_sessions.contains(session.path()) && (types & pointerDevice) ? 0 : 2;
}

uint StandInRemoteDesktop::Start(const QDBusObjectPath& handle, const QDBusObjectPath& session,
                                 const QString& appId, const QString& parentWindow,
                                 const QVariantMap& options, QVariantMap& results)
{
    Q_UNUSED(handle);
    Q_UNUSED(appId);
    Q_UNUSED(parentWindow);
    Q_UNUSED(options);
    // Only CreateSession is required before this; whether SelectDevices was called is not checked.
    if (!m_sessions.contains(session.path()))
        return 2;
    if (!m_pointer)
        m_pointer = std::make_unique<VirtualPointer>(pointerSpace, pointerSpace);
    if (!m_pointer->isReady()) {
        std::printf("portal: no pointer to lend: %s\n", m_pointer->error().c_str());
        std::fflush(stdout);
        // Dropping the failed pointer lets the next Start try a new one, and keeps m_pointer
        // either null or found ready.
        m_pointer.reset();
        return 2;
    }
    m_started.insert(session.path());
    std::printf("portal: remote desktop session %s started\n", qPrintable(session.path()));
    std::fflush(stdout);
    results.insert(QStringLiteral("devices"), pointerDevice);
    return 0;
}

void StandInRemoteDesktop::NotifyPointerAxisDiscrete(const QDBusObjectPath& session,
                                                     const QVariantMap& options, uint axis, int steps)
{
    Q_UNUSED(options);
    // This call has no result to report an error in, so a session not started or another axis is
    // silently ignored.
    if (!m_started.contains(session.path()) || axis != verticalAxis || !m_pointer)
        return;
    m_pointer->wheel(steps);
    std::printf("portal: scrolled %d\n", steps);
    std::fflush(stdout);
}
