/*
 * Answers the portal frontend's three screen cast calls and keeps one record per session path,
 * which CreateSession adds, SelectSources fills with the persist mode and a known restore token,
 * and Start turns into a stream. Start and SelectSources answer 2 for a path without a record.
 * Closing a session, from either side, runs end(), which drops the record and its producer.
 * Restore tokens and the selection log belong to the adaptor, not to a session, so a later session
 * can restore what an earlier one was given.
 */
#include "support/portal/StandInScreenCast.h"

#include "support/portal/StandInCastProducer.h"
#include "support/portal/StandInCastStream.h"
#include "support/portal/StandInRestoreData.h"
#include "support/portal/StandInSession.h"

#include <QDBusArgument>
#include <QPoint>
#include <QProcessEnvironment>

#include <cstdio>

namespace {
// Written into outgoing restore data and compared on the way back, so data under another vendor's
// name counts as none.
const QString kVendor = QStringLiteral("kivra-test");

void say(const QString& line)
{
    // Flushed at once, since standard output into a pipe is block-buffered and a reader waiting
    // for a line would not see it yet.
    std::printf("portal: %s\n", qPrintable(line));
    std::fflush(stdout);
}

// The token inside restore data this stand-in gave out, or an empty string.
QString restoreToken(const QVariant& value)
{
    // QtDBus leaves a structure inside a variant map as an unread QDBusArgument. A missing option
    // is an invalid QVariant, fails this check and gives the empty token.
    if (!value.canConvert<QDBusArgument>())
        return {};
    const auto restore = qdbus_cast<StandInRestoreData>(value.value<QDBusArgument>());
    return restore.vendor == kVendor ? restore.data.variant().toString() : QString();
}
} // namespace

StandInScreenCast::StandInScreenCast(QObject* parent) : QDBusAbstractAdaptor(parent)
{
    setAutoRelaySignals(false);
}

StandInScreenCast::~StandInScreenCast() = default;

void StandInScreenCast::useNode(uint node, const QSize& size)
{
    // Takes effect at the next Start; casts already started keep their stream.
    m_testNode = node;
    m_testSize = size;
}

bool StandInScreenCast::stopStreams()
{
    bool any = false;
    // The call stands before "|| any" on purpose: the other way round, the first stream that stops
    // would short-circuit the rest and leave them running.
    for (const Cast& cast : std::as_const(m_casts))
        any = (cast.producer && cast.producer->stopStream()) || any;
    if (any)
        say(QStringLiteral("screen cast stream stopped"));
    return any;
}

bool StandInScreenCast::closeSessions()
{
    // The paths are collected first because closing a session calls end(), which takes the record
    // out of m_casts and would invalidate an iterator over it.
    QStringList started;
    for (auto it = m_casts.cbegin(); it != m_casts.cend(); ++it) {
        if (it->started)
            started.append(it.key());
    }
    for (const QString& path : std::as_const(started)) {
        say(QStringLiteral("screen cast session %1 closed by the desktop").arg(path));
        m_casts.value(path).session->closeFromDesktop();
    }
    return !started.isEmpty();
}

uint StandInScreenCast::CreateSession(const QDBusObjectPath& handle, const QDBusObjectPath& session,
                                      const QString& appId, const QVariantMap& options, QVariantMap& results)
{
    Q_UNUSED(handle);
    Q_UNUSED(options);
    const QString path = session.path();
    Cast cast;
    // The callback captures the path by value, since the session outlives this call and end()
    // needs the key when it closes.
    cast.session = StandInSession::open(path, [this, path] { end(path); });
    m_casts.insert(path, cast);
    say(QStringLiteral("screen cast session %1 for \"%2\"").arg(path, appId));
    results.insert(QStringLiteral("session_id"), path);
    return 0;
}

uint StandInScreenCast::SelectSources(const QDBusObjectPath& handle, const QDBusObjectPath& session,
                                      const QString& appId, const QVariantMap& options, QVariantMap& results)
{
    Q_UNUSED(handle);
    Q_UNUSED(appId);
    Q_UNUSED(results);
    auto it = m_casts.find(session.path());
    if (it == m_casts.end())
        return 2;
    it->persistMode = options.value(QStringLiteral("persist_mode")).toUInt();
    const QString token = restoreToken(options.value(QStringLiteral("restore_data")));
    // A token is honoured only if Start issued it in this process. An unknown one leaves
    // restoredFrom empty, so the cast counts as asked, though the line below still prints the
    // token that came.
    it->restoredFrom = m_tokens.contains(token) ? token : QString();
    const QString line = QStringLiteral("types=%1 multiple=%2 cursor_mode=%3 persist_mode=%4 restore=%5")
                             .arg(options.value(QStringLiteral("types")).toUInt())
                             .arg(options.value(QStringLiteral("multiple")).toBool() ? 1 : 0)
                             .arg(options.value(QStringLiteral("cursor_mode")).toUInt())
                             .arg(it->persistMode)
                             .arg(token.isEmpty() ? QStringLiteral("none") : token);
    m_selections.append(line);
    say(QStringLiteral("screen cast sources %1").arg(line));
    return 0;
}

uint StandInScreenCast::Start(const QDBusObjectPath& handle, const QDBusObjectPath& session,
                              const QString& appId, const QString& parentWindow, const QVariantMap& options,
                              QVariantMap& results)
{
    Q_UNUSED(handle);
    Q_UNUSED(appId);
    Q_UNUSED(parentWindow);
    Q_UNUSED(options);
    auto it = m_casts.find(session.path());
    if (it == m_casts.end())
        return 2;
    // Refusing stands for a user saying no to a question, so a restored cast, which asks none,
    // goes through even while it is set.
    if (m_refusing && it->restoredFrom.isEmpty()) {
        say(QStringLiteral("screen cast refused"));
        return 1;
    }
    say(it->restoredFrom.isEmpty()
            ? QStringLiteral("screen cast asked")
            : QStringLiteral("screen cast restored from %1 without asking").arg(it->restoredFrom));
    uint node = m_testNode;
    QSize size = m_testSize;
    // Node 0 means that no test node is set, so a producer is started for this cast.
    if (node == 0) {
        const QString screen = QProcessEnvironment::systemEnvironment().value(
            QStringLiteral("KIVRA_TEST_SCREEN_SIZE"), QStringLiteral("1280x800"));
        const QStringList sides = screen.split(QLatin1Char('x'));
        // "1280x800" gives QSize(1280, 800). Text that does not split into two parts gives an
        // invalid size, so the producer is not started and node stays 0.
        size = sides.size() == 2 ? QSize(sides[0].toInt(), sides[1].toInt()) : QSize();
        QString error;
        // Stored in the record before it starts, so end() also deletes a producer whose start
        // failed.
        it->producer = new StandInCastProducer(this);
        node = size.isValid() ? it->producer->start(screen, error) : 0;
        if (node == 0) {
            // An empty error means the size was unusable, so the size text is printed in its
            // place.
            say(QStringLiteral("screen cast failed: %1").arg(error.isEmpty() ? screen : error));
            return 2;
        }
    }
    // Set only past the failure returns: closeSessions() passes over sessions that never got a
    // stream.
    it->started = true;
    StandInCastStream stream;
    stream.node = node;
    stream.properties.insert(QStringLiteral("position"), QPoint(0, 0));
    stream.properties.insert(QStringLiteral("size"), size);
    // 1 is a monitor, as in availableSourceTypes(). The suffix makes it a D-Bus uint32 and not an
    // int32.
    stream.properties.insert(QStringLiteral("source_type"), 1u);
    results.insert(QStringLiteral("streams"), QVariant::fromValue(StandInCastStreamList{stream}));
    if (it->persistMode != 0) {
        // New casts get screen-1, screen-2 and so on; a restored cast keeps its token, so the
        // program can use the same one again and again.
        const QString token =
            it->restoredFrom.isEmpty() ? QStringLiteral("screen-%1").arg(m_nextToken++) : it->restoredFrom;
        m_tokens.insert(token);
        StandInRestoreData restore;
        restore.vendor = kVendor;
        restore.version = 1;
        restore.data = QDBusVariant(token);
        results.insert(QStringLiteral("persist_mode"), it->persistMode);
        results.insert(QStringLiteral("restore_data"), QVariant::fromValue(restore));
    }
    say(QStringLiteral("screen cast started node %1 size %2x%3")
            .arg(node)
            .arg(size.width())
            .arg(size.height()));
    return 0;
}

void StandInScreenCast::end(const QString& path)
{
    // take() gives a default record for an unknown path, and deleting its null producer does
    // nothing.
    const Cast cast = m_casts.take(path);
    delete cast.producer;
}
