/*
 * Carries one portal call from its sending to a single Answer. The constructor prepares the
 * arguments and works out the path of the request object; start() listens on that path, starts the
 * time limit and sends the call. The Response signal, an error reply and the time-out all lead to
 * finish(), where the first to arrive wins. The static functions serve callers that wait: run()
 * wraps a request in an event loop, while property() and interfaceVersion() make a blocking read.
 */
#include "platform/desktop/PortalRequest.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEventLoop>

namespace {
constexpr const char* requestInterface = "org.freedesktop.portal.Request";
} // namespace

QString PortalRequest::Answer::reason() const
{
    // An error text means that the portal gave no response, so the response number, by default 2,
    // would say less.
    if (!error.isEmpty())
        return error;
    switch (response) {
    case 0:
        return QStringLiteral("done");
    case 1:
        return QStringLiteral("the request was refused on the desktop (portal response 1)");
    default:
        return QStringLiteral("the desktop ended the request (portal response %1)").arg(response);
    }
}

// Accepts the handle as an object path or as a string. Without a handle in the results it returns
// an empty string.
QString PortalRequest::Answer::sessionHandle() const
{
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    return handle.metaType() == QMetaType::fromType<QDBusObjectPath>()
               ? handle.value<QDBusObjectPath>().path()
               : handle.toString();
}

PortalRequest::PortalRequest(const QString& interface, const QString& method, const QVariantList& arguments,
                             const QVariantMap& options, int timeoutMs, QObject* parent,
                             const QDBusConnection& bus)
    : QObject(parent), m_bus(bus), m_interface(interface), m_method(method), m_arguments(arguments)
{
    const QString token = newToken(QStringLiteral("kivra"));
    QVariantMap withToken = options;
    // The same token goes into the options and into m_path below; if the two differed, start()
    // would listen on the wrong path. It replaces a handle_token given by the caller.
    withToken.insert(QStringLiteral("handle_token"), token);
    m_arguments.append(withToken);
    m_path = pathFor(m_bus, QStringLiteral("request"), token);
    m_limit.setSingleShot(true);
    m_limit.setInterval(timeoutMs);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        Answer late;
        // The limit is shown in seconds with one decimal: 60000 ms reads as "60.0 s".
        late.error = QStringLiteral("the desktop did not answer %1.%2 within %3 s")
                         .arg(m_interface, m_method)
                         .arg(m_limit.interval() / 1000.0, 0, 'f', 1);
        finish(late);
    });
}

PortalRequest::~PortalRequest()
{
    stopListening();
}

// The process id and a counter shared by all prefixes keep tokens apart: in process 4321 the first
// could be "kivra_4321_1" and the next "kivra_shortcuts_4321_2". The parts are joined by
// underscores because a D-Bus path element allows just letters, digits and underscores.
QString PortalRequest::newToken(const QString& prefix)
{
    static QAtomicInteger<quint32> counter;
    return QStringLiteral("%1_%2_%3").arg(prefix).arg(QCoreApplication::applicationPid()).arg(++counter);
}

// Turns the unique bus name into a path element by dropping the colon and replacing the dots:
// ":1.42" becomes "1_42", so a request's path ends in "request/1_42/" and the token.
QString PortalRequest::pathFor(const QDBusConnection& bus, const QString& kind, const QString& token)
{
    QString sender = bus.baseService();
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("%1/%2/%3/%4").arg(QLatin1String(objectPath), kind, sender, token);
}

void PortalRequest::listen(const QString& path)
{
    // Has to run before m_path changes, because the old subscription is removed by its path.
    stopListening();
    m_path = path;
    m_listening = m_bus.connect(QLatin1String(service), m_path, QLatin1String(requestInterface),
                                QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
}

void PortalRequest::stopListening()
{
    if (!m_listening)
        return;
    m_bus.disconnect(QLatin1String(service), m_path, QLatin1String(requestInterface),
                     QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
    m_listening = false;
}

void PortalRequest::start()
{
    // finished() is emitted from within start() here, so callers connect to it beforehand.
    if (!m_bus.isConnected()) {
        Answer none;
        none.error = QStringLiteral("there is no session bus to reach the desktop portal");
        finish(none);
        return;
    }
    listen(m_path);
    m_limit.start();
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(objectPath),
                                                       m_interface, m_method);
    call.setArguments(m_arguments);
    // The reply to this call brings just the request's path; the result follows as the Response
    // signal. The watcher is a child of this object, so its handler cannot run after the request
    // is gone.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, m_limit.interval()), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *done;
        // The response or the time limit may have come before this reply. Listening again now
        // would leave a subscription on a finished request.
        if (m_finished)
            return;
        if (reply.isError()) {
            Answer failed;
            failed.error = QStringLiteral("%1: %2").arg(reply.error().name(), reply.error().message());
            finish(failed);
            return;
        }
        // Portals older than the token convention make a path of their own.
        if (reply.value().path() != m_path)
            listen(reply.value().path());
    });
}

void PortalRequest::onResponse(uint response, const QVariantMap& results)
{
    Answer answer;
    answer.response = response;
    answer.results = results;
    finish(answer);
}

// The flag drops whatever arrives after the first outcome, such as a response after the time-out.
// The answer is stored before the signal, so answer() and isFinished() already hold for its
// receivers.
void PortalRequest::finish(const Answer& answer)
{
    if (m_finished)
        return;
    m_finished = true;
    m_limit.stop();
    stopListening();
    m_answer = answer;
    Q_EMIT finished(m_answer);
}

PortalRequest::Answer PortalRequest::run(const QString& interface, const QString& method,
                                         const QVariantList& arguments, const QVariantMap& options,
                                         int timeoutMs)
{
    PortalRequest request(interface, method, arguments, options, timeoutMs);
    QEventLoop loop;
    connect(&request, &PortalRequest::finished, &loop, &QEventLoop::quit);
    request.start();
    // Without a session bus the request is finished by now. Its quit() came before the loop ran
    // and has no effect on a later exec(), which would then wait forever.
    if (!request.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return request.answer();
}

// Blocks for up to limitMs. The lambda writes the reason if the caller wants one and returns the
// invalid value that marks a failure.
QVariant PortalRequest::property(const QString& interface, const QString& name, QString* error,
                                 const QDBusConnection& bus)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return QVariant();
    };
    if (!bus.isConnected())
        return fail(QStringLiteral("there is no session bus"));
    QDBusMessage get = QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(objectPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get.setArguments({interface, name});
    // The portal starts on the first call when the bus activates it.
    constexpr int limitMs = 5000;
    const QDBusMessage reply = QDBusConnection(bus).call(get, QDBus::Block, limitMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return fail(QStringLiteral("%1: %2").arg(reply.errorName(), reply.errorMessage()));
    // Get returns its value wrapped in a D-Bus variant, which is unwrapped here. A reply without
    // arguments gives an invalid QVariant and sets no error.
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

uint PortalRequest::interfaceVersion(const QString& interface, QString* error, const QDBusConnection& bus)
{
    QString reason;
    const QVariant value = property(interface, QStringLiteral("version"), &reason, bus);
    // A version of 0 counts as a missing interface. If the read itself failed, its reason is
    // passed on; otherwise the general text is used. On success the caller's error string stays
    // untouched.
    if (!value.canConvert<uint>() || value.toUInt() == 0) {
        if (error)
            *error =
                reason.isEmpty() ? QStringLiteral("the desktop portal has no %1").arg(interface) : reason;
        return 0;
    }
    return value.toUInt();
}
