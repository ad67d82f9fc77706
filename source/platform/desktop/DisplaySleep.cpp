/*
 * Holds at most one inhibit cookie from the screen saver service, over asynchronous D-Bus calls. A
 * request moves from pending to holding a cookie, or back to idle on an error. A release that
 * arrives while the request is pending is only noted, and carried out by the reply handler once
 * the cookie is known.
 */
#include "platform/desktop/DisplaySleep.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

DisplaySleep::DisplaySleep(QObject* parent) : DisplaySleep(QDBusConnection::sessionBus(), parent) {}

DisplaySleep::DisplaySleep(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus) {}

DisplaySleep::~DisplaySleep()
{
    uninhibit();
}

void DisplaySleep::inhibit(const QString& reason, std::function<void(bool, const QString&)> done)
{
    // A new request withdraws a release still waiting for the answer: inhibit, uninhibit, inhibit
    // before the reply sends one call and keeps the cookie.
    m_releaseWhenAnswered = false;
    if (m_cookie || m_pending) {
        if (done)
            done(true, {});
        return;
    }
    if (!m_bus.isConnected()) {
        if (done)
            done(false, QStringLiteral("no session bus"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Inhibit"));
    const QString application = QCoreApplication::applicationName().isEmpty()
                                    ? QStringLiteral("Kivra")
                                    : QCoreApplication::applicationName();
    call << application << reason;
    m_pending = true;
    // The watcher is a child of this object, so the handler cannot run after the object is gone.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, CallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, done](QDBusPendingCallWatcher*) {
                watcher->deleteLater();
                // Must be cleared before the uninhibit below, which would otherwise only note the
                // release again.
                m_pending = false;
                const QDBusPendingReply<uint> reply = *watcher;
                if (reply.isError()) {
                    m_releaseWhenAnswered = false;
                    if (done)
                        done(false, reply.error().name() + QStringLiteral(": ") + reply.error().message());
                    return;
                }
                m_cookie = reply.value();
                // The release was asked for before the cookie existed; now it can be sent. The
                // callback still gets true, since the service did grant the request.
                if (m_releaseWhenAnswered) {
                    m_releaseWhenAnswered = false;
                    uninhibit();
                }
                if (done)
                    done(true, {});
            });
}

void DisplaySleep::uninhibit()
{
    if (m_pending) {
        m_releaseWhenAnswered = true;
        return;
    }
    if (!m_cookie)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("UnInhibit"));
    call << *m_cookie;
    // The cookie is already copied into the message. Dropping it here makes isInhibited() false at
    // once and keeps a second call from releasing it twice.
    m_cookie.reset();
    m_bus.asyncCall(call, CallTimeoutMs);
}
