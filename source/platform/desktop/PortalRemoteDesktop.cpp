/*
 * Runs a chain of portal requests that ends with a session able to turn the wheel. Each step
 * starts the next from its finished() handler: open() sends CreateSession, selectDevices() asks
 * for the pointer and start() sends Start. m_request holds the step under way and m_session the
 * handle that the later steps pass on. A failed step goes through fail(), which closes everything
 * and emits opened(false); m_started becomes true at the end of the chain, and scroll() refuses to
 * work before that.
 */
#include "platform/desktop/PortalRemoteDesktop.h"

#include "platform/desktop/PortalRequest.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>

namespace {
constexpr const char* sessionInterface = "org.freedesktop.portal.Session";
constexpr uint verticalAxis = 0;
} // namespace

PortalRemoteDesktop::PortalRemoteDesktop(QObject* parent) : QObject(parent) {}

PortalRemoteDesktop::~PortalRemoteDesktop()
{
    close();
}

// Asks the portal with blocking calls, first for the interface and then for its device types. The
// types are a bit set: 3 & 2 is 2, so a pointer is offered, while 1 & 2 is 0 and none is.
bool PortalRemoteDesktop::offersPointer(QString* reason)
{
    if (PortalRequest::interfaceVersion(QLatin1String(interface), reason) == 0)
        return false;
    const QVariant types =
        PortalRequest::property(QLatin1String(interface), QStringLiteral("AvailableDeviceTypes"), reason);
    if (types.isValid() && (types.toUInt() & pointerDevice))
        return true;
    // When the property could not be read, property() has already written its own reason, which
    // must not be overwritten here.
    if (reason && types.isValid())
        *reason = QStringLiteral("the desktop's remote desktop portal lends no pointer");
    return false;
}

void PortalRemoteDesktop::open()
{
    // Drops a request or session left from an earlier open(), so calling it twice starts over and
    // the first attempt reports nothing more.
    close();
    m_error.clear();
    const QString token = PortalRequest::newToken(QStringLiteral("kivra_scroll"));
    m_request = new PortalRequest(QLatin1String(interface), QStringLiteral("CreateSession"), {},
                                  {{QStringLiteral("session_handle_token"), token}}, answerTimeoutMs, this);
    connect(m_request, &PortalRequest::finished, this, [this](const PortalRequest::Answer& answer) {
        // Done first because selectDevices() puts the next request into m_request. It is
        // deleteLater() and not delete, as the request is still emitting the signal that runs this
        // handler.
        m_request->deleteLater();
        if (!answer.succeeded()) {
            fail(QStringLiteral("the desktop made no remote desktop session: %1").arg(answer.reason()));
            return;
        }
        m_session = answer.sessionHandle();
        selectDevices();
    });
    m_request->start();
}

void PortalRemoteDesktop::selectDevices()
{
    m_request = new PortalRequest(QLatin1String(interface), QStringLiteral("SelectDevices"),
                                  {QVariant::fromValue(QDBusObjectPath(m_session))},
                                  {{QStringLiteral("types"), pointerDevice}}, answerTimeoutMs, this);
    connect(m_request, &PortalRequest::finished, this, [this](const PortalRequest::Answer& answer) {
        m_request->deleteLater();
        if (!answer.succeeded()) {
            fail(QStringLiteral("the desktop lends no pointer: %1").arg(answer.reason()));
            return;
        }
        start();
    });
    m_request->start();
}

void PortalRemoteDesktop::start()
{
    m_request = new PortalRequest(QLatin1String(interface), QStringLiteral("Start"),
                                  {QVariant::fromValue(QDBusObjectPath(m_session)), QString()}, {},
                                  answerTimeoutMs, this);
    connect(m_request, &PortalRequest::finished, this, [this](const PortalRequest::Answer& answer) {
        m_request->deleteLater();
        if (!answer.succeeded()) {
            fail(QStringLiteral("the desktop did not start the remote desktop session: %1")
                     .arg(answer.reason()));
            return;
        }
        // A successful answer can still lack the pointer, so the granted devices are checked as
        // well. A missing entry reads as 0 and counts as no pointer.
        if (!(answer.results.value(QStringLiteral("devices")).toUInt() & pointerDevice)) {
            fail(QStringLiteral("the desktop started the session without a pointer"));
            return;
        }
        // Set before the signal, so a receiver of opened() can scroll at once.
        m_started = true;
        Q_EMIT opened(true);
    });
    m_request->start();
}

// Blocks the caller until the desktop replies, for at most scrollTimeoutMs; a time-out comes back
// as an error message like other failures.
bool PortalRemoteDesktop::scroll(int notches, QString* error) const
{
    if (!m_started) {
        if (error)
            *error = QStringLiteral("the remote desktop session is not open");
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(PortalRequest::service), QLatin1String(PortalRequest::objectPath),
        QLatin1String(interface), QStringLiteral("NotifyPointerAxisDiscrete"));
    // QtDBus derives the call's signature from the C++ types, so the axis has to stay a uint and
    // the notches an int.
    call.setArguments(
        {QVariant::fromValue(QDBusObjectPath(m_session)), QVariantMap(), verticalAxis, notches});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, scrollTimeoutMs);
    if (reply.type() != QDBusMessage::ErrorMessage)
        return true;
    if (error)
        *error = QStringLiteral("%1: %2").arg(reply.errorName(), reply.errorMessage());
    return false;
}

// May be called in any state, also twice. It emits nothing and keeps m_error, which fail() relies
// on.
void PortalRemoteDesktop::close()
{
    if (m_request) {
        m_request->disconnect(this);
        m_request->deleteLater();
    }
    m_started = false;
    if (m_session.isEmpty())
        return;
    const QDBusMessage close =
        QDBusMessage::createMethodCall(QLatin1String(PortalRequest::service), m_session,
                                       QLatin1String(sessionInterface), QStringLiteral("Close"));
    QDBusConnection::sessionBus().asyncCall(close);
    m_session.clear();
}

void PortalRemoteDesktop::fail(const QString& reason)
{
    // Stored before the signal so that errorString() is ready for the receiver. The signal comes
    // last, which lets a receiver call open() again without this method undoing it.
    m_error = reason;
    close();
    Q_EMIT opened(false);
}
