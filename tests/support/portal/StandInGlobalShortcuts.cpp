/*
 * Answers the portal's shortcut calls from a table of bindings kept per session path.
 * CreateSession adds an empty entry, BindShortcuts fills it, and ListShortcuts reads it back. A
 * test's activate() searches the same table and emits the signals for the sessions that hold the
 * id. An entry goes when the callback given to StandInSession::open runs.
 */
#include "support/portal/StandInGlobalShortcuts.h"

#include "support/portal/StandInSession.h"

#include <QDBusConnection>
#include <QDateTime>

#include <cstdio>

StandInGlobalShortcuts::StandInGlobalShortcuts(QObject* parent) : QDBusAbstractAdaptor(parent)
{
    // The signals are emitted by this adaptor itself, so none need relaying from the parent
    // object.
    setAutoRelaySignals(false);
}

uint StandInGlobalShortcuts::CreateSession(const QDBusObjectPath& handle, const QDBusObjectPath& session,
                                           const QString& appId, const QVariantMap& options,
                                           QVariantMap& results)
{
    Q_UNUSED(handle);
    Q_UNUSED(options);
    const QString path = session.path();
    m_sessions.insert(path, {});
    // The callback holds this and its own copy of the path, so the adaptor must still exist
    // whenever it runs.
    StandInSession::open(path, [this, path] { m_sessions.remove(path); });
    std::printf("portal: shortcut session %s for \"%s\"\n", qPrintable(path), qPrintable(appId));
    std::fflush(stdout);
    results.insert(QStringLiteral("session_handle"), path);
    return 0;
}

uint StandInGlobalShortcuts::BindShortcuts(const QDBusObjectPath& handle, const QDBusObjectPath& session,
                                           const StandInShortcutList& shortcuts, const QString& parentWindow,
                                           const QVariantMap& options, QVariantMap& results)
{
    Q_UNUSED(handle);
    Q_UNUSED(parentWindow);
    Q_UNUSED(options);
    // Binding needs a session from CreateSession; an unknown path is answered with 2, where 0 is
    // success.
    auto it = m_sessions.find(session.path());
    if (it == m_sessions.end())
        return 2;
    // A new call replaces the session's earlier bindings rather than adding to them.
    it->clear();
    for (const StandInShortcut& shortcut : shortcuts) {
        const QString trigger = shortcut.properties.value(QStringLiteral("preferred_trigger")).toString();
        it->append({shortcut.id, trigger});
        std::printf("portal: bound %s to \"%s\" (%s)\n", qPrintable(shortcut.id), qPrintable(trigger),
                    qPrintable(shortcut.properties.value(QStringLiteral("description")).toString()));
    }
    std::fflush(stdout);
    results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(assigned(session.path())));
    return 0;
}

uint StandInGlobalShortcuts::ListShortcuts(const QDBusObjectPath& handle, const QDBusObjectPath& session,
                                           QVariantMap& results)
{
    Q_UNUSED(handle);
    results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(assigned(session.path())));
    return 0;
}

// Only id and trigger are stored, so the id also serves as the description. An unknown session
// gives an empty list, which ListShortcuts still answers with 0.
StandInShortcutList StandInGlobalShortcuts::assigned(const QString& session) const
{
    StandInShortcutList list;
    for (const auto& [id, trigger] : m_sessions.value(session))
        list.append(
            {id, {{QStringLiteral("description"), id}, {QStringLiteral("trigger_description"), trigger}}});
    return list;
}

QString StandInGlobalShortcuts::bindings() const
{
    QStringList lines;
    for (auto it = m_sessions.cbegin(); it != m_sessions.cend(); ++it) {
        for (const auto& [id, trigger] : it.value())
            lines << id + QLatin1Char('=') + trigger;
    }
    // QHash has no fixed order, so sorting gives a test the same text for the same bindings.
    lines.sort();
    return lines.join(QLatin1Char('\n'));
}

bool StandInGlobalShortcuts::activate(const QString& id)
{
    bool found = false;
    const qulonglong now = qulonglong(QDateTime::currentMSecsSinceEpoch());
    for (auto it = m_sessions.cbegin(); it != m_sessions.cend(); ++it) {
        for (const auto& binding : it.value()) {
            if (binding.first != id)
                continue;
            found = true;
            Q_EMIT Activated(QDBusObjectPath(it.key()), id, now, {});
            // Both signals go out at once; only the timestamp suggests a press of 50 ms, e.g. 1000
            // and then 1050.
            Q_EMIT Deactivated(QDBusObjectPath(it.key()), id, now + 50, {});
        }
    }
    std::printf("portal: activate %s: %s\n", qPrintable(id), found ? "sent" : "not bound");
    std::fflush(stdout);
    return found;
}
