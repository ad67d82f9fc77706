/*
 * Keeps a table of named shortcuts and mirrors it into a portal session. A bind or unbind alters
 * the table and schedules rebind(), which closes the current session and sends two requests in
 * turn: CreateSession, whose answer fills m_session, then BindShortcuts, whose answer fills
 * m_assigned through readAssigned(). A failure of either ends in fail(). The D-Bus signals are
 * subscribed to once, in the constructor, and their handlers compare the path they receive with
 * m_session, so that string decides which presses and changes count.
 */
#include "platform/desktop/PortalGlobalShortcuts.h"

#include "platform/Log.h"
#include "platform/desktop/GlobalShortcutsKeyMap.h"
#include "platform/desktop/PortalRequest.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QTimer>

namespace {

// One shortcut as the portal takes and gives it: its id and its properties.
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};
using PortalShortcutList = QList<PortalShortcut>;

// The order of writing is the wire format: a structure of a string and a property map, (sa{sv}) in
// D-Bus terms. The reading operator below must take the fields in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace

// These stand between the two unnamed namespaces because the macro has to be used at global scope,
// and before registerTypes() needs the types.
Q_DECLARE_METATYPE(PortalShortcut)
Q_DECLARE_METATYPE(PortalShortcutList)

namespace {

// Qt can marshal the shortcut list inside a QVariant once its type is registered with QtDBus. The
// static local runs the registration on the first call, and later instances skip it.
void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<PortalShortcutList>();
        return true;
    }();
    Q_UNUSED(registered);
}

constexpr const char* sessionInterface = "org.freedesktop.portal.Session";

} // namespace

PortalGlobalShortcuts::PortalGlobalShortcuts(QObject* parent) : QObject(parent)
{
    registerTypes();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The slots are named by string, so a changed parameter list in the header has to be changed
    // here too, or the connection fails at run time. The && skips the second subscription when the
    // first fails. A failure is logged and the object stays usable for requests.
    const bool listening =
        bus.connect(QLatin1String(PortalRequest::service), QLatin1String(PortalRequest::objectPath),
                    QLatin1String(interface), QStringLiteral("Activated"), this,
                    SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap))) &&
        bus.connect(QLatin1String(PortalRequest::service), QLatin1String(PortalRequest::objectPath),
                    QLatin1String(interface), QStringLiteral("ShortcutsChanged"), this,
                    SLOT(onShortcutsChanged(QDBusObjectPath, QDBusArgument)));
    if (!listening)
        Log::warning(QStringLiteral("[shortcuts] the desktop's shortcut presses cannot be listened for: %1")
                         .arg(bus.lastError().message()));
}

PortalGlobalShortcuts::~PortalGlobalShortcuts()
{
    closeSession();
}

bool PortalGlobalShortcuts::isOffered(QString* reason)
{
    return PortalRequest::interfaceVersion(QLatin1String(interface), reason) > 0;
}

// Joins the modifiers in a fixed order and puts the key last: the control and shift flags with the
// key name "5" give "CTRL+SHIFT+5". Modifiers without a known key give an empty string, which
// bindShortcuts() leaves out of the request.
QString PortalGlobalShortcuts::triggerFor(int keyCode, quint32 modifierFlags)
{
    QString key = GlobalShortcutsKeyMap::keyName(keyCode);
    if (key.isEmpty())
        return {};
    // One-character names are lowered, so "A" with the command flag becomes "LOGO+a"; longer key
    // names keep their case.
    if (key.size() == 1)
        key = key.toLower();
    QStringList parts;
    if (modifierFlags & GlobalShortcutsKeyMap::ControlFlag)
        parts << QStringLiteral("CTRL");
    if (modifierFlags & GlobalShortcutsKeyMap::OptionFlag)
        parts << QStringLiteral("ALT");
    if (modifierFlags & GlobalShortcutsKeyMap::ShiftFlag)
        parts << QStringLiteral("SHIFT");
    if (modifierFlags & GlobalShortcutsKeyMap::CommandFlag)
        parts << QStringLiteral("LOGO");
    parts << key;
    return parts.join(QLatin1Char('+'));
}

void PortalGlobalShortcuts::bind(const QString& name, const QString& description,
                                 const QString& preferredTrigger, std::function<void()> action)
{
    // A second bind under the same name replaces the description, trigger and action of the first.
    // The name stands in for an empty description, so the desktop has some text to show.
    m_bindings.insert(name,
                      {description.isEmpty() ? name : description, preferredTrigger, std::move(action)});
    scheduleRebind();
}

void PortalGlobalShortcuts::unbind(const QString& name)
{
    // Removing a name that was not bound leaves the session alone.
    if (m_bindings.remove(name) > 0)
        scheduleRebind();
}

void PortalGlobalShortcuts::scheduleRebind()
{
    // Further changes in the same turn find the flag set and share the timer already running: five
    // binds in a row lead to one rebind() that sees all five.
    if (m_rebindScheduled)
        return;
    m_rebindScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before rebind(), so that a bind made by a receiver of bindingsChanged()
        // schedules a new round.
        m_rebindScheduled = false;
        rebind();
    });
}

void PortalGlobalShortcuts::closeSession()
{
    if (m_session.isEmpty())
        return;
    QDBusMessage close =
        QDBusMessage::createMethodCall(QLatin1String(PortalRequest::service), m_session,
                                       QLatin1String(sessionInterface), QStringLiteral("Close"));
    // The reply is not waited for. Clearing m_session right away makes the handlers ignore signals
    // of the closed session that are still on their way.
    QDBusConnection::sessionBus().asyncCall(close);
    m_session.clear();
}

void PortalGlobalShortcuts::rebind()
{
    // A request still under way answers for bindings that are no longer
    // wanted: it is dropped, and so is the session it made.
    if (m_request) {
        // Disconnecting comes first because deleteLater() leaves the request alive until the event
        // loop deletes it, and its answer could still arrive until then.
        m_request->disconnect(this);
        m_request->deleteLater();
    }
    closeSession();
    m_assigned.clear();
    m_error.clear();
    // With nothing to bind no session is made, and listeners are told at once that the assigned
    // triggers are gone.
    if (m_bindings.isEmpty()) {
        Q_EMIT bindingsChanged();
        return;
    }
    const QString sessionToken = PortalRequest::newToken(QStringLiteral("kivra_shortcuts"));
    m_request =
        new PortalRequest(QLatin1String(interface), QStringLiteral("CreateSession"), {},
                          {{QStringLiteral("session_handle_token"), sessionToken}}, answerTimeoutMs, this);
    // Connected before start(), since a request without a session bus finishes inside start()
    // itself.
    connect(m_request, &PortalRequest::finished, this, [this](const PortalRequest::Answer& answer) {
        m_request->deleteLater();
        if (!answer.succeeded()) {
            fail(QStringLiteral("the desktop made no shortcut session: %1").arg(answer.reason()));
            return;
        }
        // bindShortcuts() reads m_session for its first argument, so the handle has to be stored
        // before the call.
        m_session = answer.sessionHandle();
        bindShortcuts();
    });
    m_request->start();
}

void PortalGlobalShortcuts::bindShortcuts()
{
    PortalShortcutList shortcuts;
    for (auto it = m_bindings.cbegin(); it != m_bindings.cend(); ++it) {
        QVariantMap properties{{QStringLiteral("description"), it->description}};
        if (!it->preferredTrigger.isEmpty())
            properties.insert(QStringLiteral("preferred_trigger"), it->preferredTrigger);
        shortcuts.append({it.key(), properties});
    }
    // PortalRequest appends the options map after these arguments, so the list holds what the
    // method takes before its options, in that order.
    m_request = new PortalRequest(
        QLatin1String(interface), QStringLiteral("BindShortcuts"),
        {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString()}, {},
        answerTimeoutMs, this);
    connect(m_request, &PortalRequest::finished, this, [this](const PortalRequest::Answer& answer) {
        m_request->deleteLater();
        if (!answer.succeeded()) {
            fail(QStringLiteral("the desktop bound no shortcut: %1").arg(answer.reason()));
            return;
        }
        readAssigned(answer.results.value(QStringLiteral("shortcuts")));
        Log::info(QStringLiteral("[shortcuts] the desktop bound %1 shortcuts").arg(m_bindings.size()));
        Q_EMIT bindingsChanged();
    });
    m_request->start();
}

// Used both for the answer to BindShortcuts and for later changes. A value that holds no D-Bus
// argument, such as a missing "shortcuts" result, leaves m_assigned as it was.
void PortalGlobalShortcuts::readAssigned(const QVariant& shortcuts)
{
    if (!shortcuts.canConvert<QDBusArgument>())
        return;
    const PortalShortcutList list = qdbus_cast<PortalShortcutList>(shortcuts.value<QDBusArgument>());
    // The list replaces the earlier one as a whole: a shortcut the desktop no longer names loses
    // its trigger.
    m_assigned.clear();
    for (const PortalShortcut& shortcut : list) {
        const QString trigger = shortcut.properties.value(QStringLiteral("trigger_description")).toString();
        // The desktop's list may still name a shortcut that was unbound while the rebind is
        // pending, and such an entry is skipped.
        if (m_bindings.contains(shortcut.id)) {
            m_assigned.insert(shortcut.id, trigger);
            Log::info(
                QStringLiteral("[shortcuts] %1: the desktop assigned \"%2\"").arg(shortcut.id, trigger));
        }
    }
}

void PortalGlobalShortcuts::fail(const QString& reason)
{
    m_error = reason;
    Log::warning(QStringLiteral("[shortcuts] %1").arg(reason));
    Q_EMIT bindingsChanged();
}

void PortalGlobalShortcuts::onActivated(const QDBusObjectPath& session, const QString& id,
                                        qulonglong timestamp, const QVariantMap& options)
{
    Q_UNUSED(timestamp);
    Q_UNUSED(options);
    if (session.path() != m_session)
        return;
    const auto it = m_bindings.constFind(id);
    if (it == m_bindings.cend()) {
        Log::info(QStringLiteral("[shortcuts] the desktop activated %1, which is not bound").arg(id));
        return;
    }
    // The action may rebind; run a copy.
    const std::function<void()> action = it->action;
    // A binding may carry no action, and calling an empty std::function would throw. The
    // activated() signal goes out either way, after the action.
    if (action)
        action();
    Q_EMIT activated(id);
}

void PortalGlobalShortcuts::onShortcutsChanged(const QDBusObjectPath& session, const QDBusArgument& shortcuts)
{
    if (session.path() != m_session)
        return;
    // Wrapped in a QVariant to take the same path as a request's result.
    readAssigned(QVariant::fromValue(shortcuts));
    Q_EMIT bindingsChanged();
}
