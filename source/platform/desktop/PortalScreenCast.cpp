/*
 * Obtains a monitor's live picture through three portal requests in a fixed order: CreateSession
 * gives the session path, SelectSources says what to record, Start yields the streams and the
 * restore token. Once the session runs, a separate call fetches the PipeWire descriptor that
 * reaches the stream's node. The end comes from close() or from the desktop's Closed signal;
 * whichever takes the lock first empties m_session, and the other then finds nothing left to do.
 * The helpers ahead of the class unpack D-Bus answers into plain Qt types.
 */
#include "platform/desktop/PortalScreenCast.h"

#include "platform/Log.h"
#include "platform/desktop/PortalRequest.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QThread>

#include <fcntl.h>

namespace {
constexpr const char* sessionInterface = "org.freedesktop.portal.Session";
// Source types and cursor modes of the ScreenCast interface.
constexpr uint monitorSource = 1;
constexpr uint cursorHidden = 1;
constexpr uint cursorEmbedded = 2;
constexpr uint cursorMetadata = 4;
// Kept until the user revokes it.
constexpr uint persistUntilRevoked = 2;
// The short calls (CreateSession, SelectSources, OpenPipeWireRemote) answer
// at once on a working desktop.
constexpr int shortCallMs = 10000;
// More streams than this in one answer are not read.
constexpr int maximumStreams = 16;

// A bus error gives an invalid QVariant, whose toUInt() is 0; open() therefore takes 0 as
// "unknown", not as "no mode offered".
QVariant castProperty(const QString& name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        QLatin1String(PortalRequest::service), QLatin1String(PortalRequest::objectPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({QLatin1String(PortalScreenCast::interface), name});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, shortCallMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return {};
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

// Unpacks a D-Bus structure of two integers. Anything that is not a raw D-Bus argument, such as an
// absent property, comes back as the invalid QSize of -1 × -1.
QSize pairOf(const QVariant& value)
{
    if (!value.canConvert<QDBusArgument>())
        return {};
    const QDBusArgument argument = value.value<QDBusArgument>();
    int first = 0;
    int second = 0;
    argument.beginStructure();
    argument >> first >> second;
    argument.endStructure();
    return QSize(first, second);
}

QList<PortalScreenCast::Stream> streamsOf(const QVariant& value)
{
    QList<PortalScreenCast::Stream> streams;
    if (!value.canConvert<QDBusArgument>())
        return streams;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd() && streams.size() < maximumStreams) {
        PortalScreenCast::Stream stream;
        QVariantMap properties;
        argument.beginStructure();
        argument >> stream.nodeId >> properties;
        argument.endStructure();
        const QSize position = pairOf(properties.value(QStringLiteral("position")));
        stream.position = QPoint(position.width(), position.height());
        stream.size = pairOf(properties.value(QStringLiteral("size")));
        streams.append(stream);
    }
    argument.endArray();
    return streams;
}
} // namespace

PortalScreenCast::PortalScreenCast(QObject* parent) : QObject(parent) {}

PortalScreenCast::~PortalScreenCast()
{
    close();
}

bool PortalScreenCast::isAvailable(QString* reason)
{
    return PortalRequest::interfaceVersion(QLatin1String(interface), reason) > 0;
}

bool PortalScreenCast::open(const Options& options, QString* error, bool* refused)
{
    // Both outputs are optional and written on failure only. It is a refusal only when the answer
    // carries no error text and the portal's response is 1.
    const auto fail = [error, refused](const PortalRequest::Answer& answer, const QString& step) {
        if (refused)
            *refused = answer.error.isEmpty() && answer.response == 1;
        if (error)
            *error = QStringLiteral("%1: %2").arg(step, answer.reason());
        return false;
    };
    // Chosen here because the session path can be worked out from it when the answer names none.
    const QString sessionToken = PortalRequest::newToken(QStringLiteral("kivra_cast"));
    const PortalRequest::Answer created =
        PortalRequest::run(QLatin1String(interface), QStringLiteral("CreateSession"), {},
                           {{QStringLiteral("session_handle_token"), sessionToken}}, shortCallMs);
    if (!created.succeeded())
        return fail(created, QStringLiteral("the desktop made no screen cast session"));
    m_session = created.results.value(QStringLiteral("session_handle")).toString();
    if (m_session.isEmpty())
        m_session =
            PortalRequest::pathFor(QDBusConnection::sessionBus(), QStringLiteral("session"), sessionToken);

    const uint available = castProperty(QStringLiteral("AvailableCursorModes")).toUInt();
    uint cursor = options.showsCursor ? cursorEmbedded : cursorHidden;
    // Falls back only when the offered modes are known; they come as a bit mask. With a mask of 5
    // and the pointer wanted, 5 & 2 is 0, so metadata (4) is taken; with a mask of 1 it is hidden
    // (1). With a mask of 2 and the pointer unwanted nothing fits, so cursor becomes 0 and the
    // option is left out below.
    if (available != 0 && !(available & cursor))
        cursor =
            (available & cursorMetadata) ? cursorMetadata : (available & cursorHidden ? cursorHidden : 0);
    QVariantMap selection{{QStringLiteral("types"), monitorSource},
                          {QStringLiteral("multiple"), false},
                          {QStringLiteral("persist_mode"), persistUntilRevoked}};
    if (cursor != 0)
        selection.insert(QStringLiteral("cursor_mode"), cursor);
    if (!options.restoreToken.isEmpty())
        selection.insert(QStringLiteral("restore_token"), options.restoreToken);
    const QVariant session = QVariant::fromValue(QDBusObjectPath(m_session));
    const PortalRequest::Answer selected = PortalRequest::run(
        QLatin1String(interface), QStringLiteral("SelectSources"), {session}, selection, shortCallMs);
    // A failure from here on leaves m_session set, so that close() or the destructor still ends
    // the session on the desktop.
    if (!selected.succeeded())
        return fail(selected, QStringLiteral("the desktop offered no monitor to record"));

    const PortalRequest::Answer started = PortalRequest::run(
        QLatin1String(interface), QStringLiteral("Start"), {session, QString()}, {}, timeoutMs);
    if (!started.succeeded())
        return fail(started, QStringLiteral("the screen cast did not start"));
    m_streams = streamsOf(started.results.value(QStringLiteral("streams")));
    m_restoreToken = started.results.value(QStringLiteral("restore_token")).toString();
    // Start can succeed without a stream. The answer made by hand carries an error text, which
    // keeps `refused` false, and returning here keeps first() below valid.
    if (m_streams.isEmpty()) {
        PortalRequest::Answer none;
        none.error = QStringLiteral("the desktop gave no stream");
        return fail(none, QStringLiteral("the screen cast did not start"));
    }
    Log::info(QStringLiteral("[portal] screen cast session %1: %2 stream(s), node %3, %4x%5 at %6,%7")
                  .arg(m_session)
                  .arg(m_streams.size())
                  .arg(m_streams.first().nodeId)
                  .arg(m_streams.first().size.width())
                  .arg(m_streams.first().size.height())
                  .arg(m_streams.first().position.x())
                  .arg(m_streams.first().position.y()));
    return true;
}

int PortalScreenCast::openPipeWireRemote(QString* error) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(PortalRequest::service), QLatin1String(PortalRequest::objectPath),
        QLatin1String(interface), QStringLiteral("OpenPipeWireRemote"));
    call.setArguments({QVariant::fromValue(QDBusObjectPath(m_session)), QVariantMap()});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, shortCallMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        if (error)
            *error = QStringLiteral("the desktop gave no PipeWire connection: %1: %2")
                         .arg(reply.errorName(), reply.errorMessage());
        return -1;
    }
    const QDBusUnixFileDescriptor descriptor = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
    // QDBusUnixFileDescriptor closes its own descriptor when it goes out of scope, so the caller
    // gets a duplicate. The 3 keeps that clear of standard input, output and error; CLOEXEC keeps
    // it out of programs started with exec.
    const int fd = descriptor.isValid() ? ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 3) : -1;
    if (fd < 0 && error)
        *error = QStringLiteral("the desktop gave no PipeWire connection");
    return fd;
}

// Call it after open(), as the subscription needs the session path, and from the thread the object
// lives on, as Qt lets an object be pushed to another thread but not pulled from one. The handler
// is stored first, so it is in place before the signal can arrive.
void PortalScreenCast::onClosedByDesktop(std::function<void()> handler)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_closedHandler = std::move(handler);
    }
    if (QCoreApplication::instance() && thread() != QCoreApplication::instance()->thread())
        moveToThread(QCoreApplication::instance()->thread());
    // Subscribed from the thread the object now lives on, where the signal
    // is delivered.
    QMetaObject::invokeMethod(
        this,
        [this] {
            std::lock_guard<std::mutex> guard(m_lock);
            // This runs later, from the event queue: the session may have ended meanwhile, and a
            // second onClosedByDesktop() call must not subscribe twice.
            if (m_session.isEmpty() || m_listening)
                return;
            m_listening = QDBusConnection::sessionBus().connect(
                QLatin1String(PortalRequest::service), m_session, QLatin1String(sessionInterface),
                QStringLiteral("Closed"), this, SLOT(onClosed()));
            if (!m_listening)
                Log::error(QStringLiteral("[portal] cannot listen for the end of screen cast session ") +
                           m_session);
        },
        Qt::QueuedConnection);
}

// The caller holds m_lock, which is not recursive, and has not yet cleared m_session, since
// disconnect() must name the same path as connect() did.
void PortalScreenCast::stopListening()
{
    if (!m_listening)
        return;
    QDBusConnection::sessionBus().disconnect(QLatin1String(PortalRequest::service), m_session,
                                             QLatin1String(sessionInterface), QStringLiteral("Closed"), this,
                                             SLOT(onClosed()));
    m_listening = false;
}

void PortalScreenCast::onClosed()
{
    // Copied under the lock but called after its release: a handler that calls close() would
    // otherwise block on the same mutex.
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_session.isEmpty())
            return;
        Log::info(QStringLiteral("[portal] the desktop closed screen cast session ") + m_session);
        stopListening();
        m_session.clear();
        handler = m_closedHandler;
    }
    if (handler)
        handler();
}

void PortalScreenCast::close()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Unsubscribed before the Close call goes out, so an end asked for here is not reported to the
    // handler as the desktop's doing.
    stopListening();
    if (m_session.isEmpty())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(PortalRequest::service), m_session,
                                       QLatin1String(sessionInterface), QStringLiteral("Close"));
    // Sent without waiting for a reply, so a slow desktop does not hold up the destructor.
    QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
    Log::info(QStringLiteral("[portal] closed screen cast session ") + m_session);
    m_session.clear();
}
