/*
 * Binds named shortcuts through one of two backends, chosen when the object is built: key grabs on
 * an X11 connection of its own, or the desktop portal. With X11, bind turns the stored key code
 * into a key symbol, then into the keyboard's keycodes, and grabs each of them under every lock
 * state. The socket notifier then leads to readEvents, which filters auto-repeat and hands presses
 * to handleKeyPress to find the binding and run its action. With the portal, the same public
 * methods pass the work on and m_bindings stays empty.
 */
#include "platform/desktop/GlobalShortcuts.h"

#include "platform/Log.h"
#include "platform/SessionKind.h"
#include "platform/desktop/GlobalShortcutsKeyMap.h"
#include "platform/desktop/PortalGlobalShortcuts.h"
#include "platform/desktop/X11Connection.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#define XK_MISCELLANY
#include <X11/keysym.h>

#include <cstdlib>

namespace {

// Shift, Control, Mod1 and Mod4 are the bits x11ModifiersForFlags can set. The state of a key
// event also carries the locks and mouse buttons, which must be masked off before it is compared
// with a binding.
constexpr quint16 kRelevantModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

QString describeFlags(int keyCode, quint32 flags)
{
    return QStringLiteral("key %1 flags 0x%2").arg(keyCode).arg(flags, 0, 16);
}

} // namespace

// When the display cannot be opened the pointers stay null, which is what bind, readEvents and the
// destructor test for.
GlobalShortcuts::GlobalShortcuts(const QByteArray& displayName, QObject* parent) : QObject(parent)
{
    const X11Connection display = X11Connection::open(displayName);
    if (!display.connection) {
        Log::warning(QStringLiteral("[shortcuts] No X11 display; global shortcuts are off"));
        return;
    }
    xcb_connection_t* connection = display.connection;
    m_connection = connection;
    m_root = display.root;
    m_keySymbols = xcb_key_symbols_alloc(connection);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &GlobalShortcuts::readEvents);
}

// The tag only selects this constructor. If the portal is not offered, neither backend is set and
// the stored reason becomes the error of each bind.
GlobalShortcuts::GlobalShortcuts(PortalTag, QObject* parent) : QObject(parent)
{
    QString reason;
    if (!PortalGlobalShortcuts::isOffered(&reason)) {
        m_unavailableReason =
            QStringLiteral("this desktop does not let applications take keys (%1)").arg(reason);
        Log::warning(QStringLiteral("[shortcuts] Wayland session: %1; global shortcuts are off")
                         .arg(m_unavailableReason));
        return;
    }
    Log::info(QStringLiteral("[shortcuts] Wayland session: global shortcuts through the desktop portal"));
    m_portal = new PortalGlobalShortcuts(this);
    connect(m_portal, &PortalGlobalShortcuts::activated, this, &GlobalShortcuts::activated);
    connect(m_portal, &PortalGlobalShortcuts::bindingsChanged, this, &GlobalShortcuts::bindingsChanged);
}

GlobalShortcuts::Backend GlobalShortcuts::backend() const
{
    if (m_portal)
        return Backend::Portal;
    return m_connection ? Backend::X11Grabs : Backend::None;
}

QString GlobalShortcuts::assignedTrigger(const QString& name) const
{
    return m_portal ? m_portal->assignedTrigger(name) : QString();
}

GlobalShortcuts::~GlobalShortcuts()
{
    if (!m_connection)
        return;
    // The order matters: ungrabbing needs the key symbols and the connection, the flush sends the
    // queued requests, and the symbol table is freed before the connection it was made from.
    unbindAll();
    xcb_flush(m_connection);
    xcb_key_symbols_free(m_keySymbols);
    xcb_disconnect(m_connection);
}

GlobalShortcuts& GlobalShortcuts::shared()
{
    // The pointer turns null when the application object deletes the registrar, so a dangling
    // instance is never returned.
    static QPointer<GlobalShortcuts> instance;
    if (!instance) {
        instance = SessionKind::isWayland() ? new GlobalShortcuts(PortalTag(), QCoreApplication::instance())
                                            : new GlobalShortcuts(QByteArray(), QCoreApplication::instance());
    }
    return *instance;
}

quint16 GlobalShortcuts::numLockMask() const
{
    // The modifier that carries Num_Lock differs between keyboard maps.
    xcb_keycode_t* numLockCodes = xcb_key_symbols_get_keycode(m_keySymbols, XK_Num_Lock);
    if (!numLockCodes)
        return 0;
    // The mapping is 8 rows, one per modifier, of keycodes_per_modifier entries each. With 4 per
    // row, a Num_Lock keycode at index 16 is in row 4, which gives 1 << 4 = 16 (Mod2). The result
    // is 0 when no row has it.
    quint16 mask = 0;
    auto* reply =
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
    if (reply) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8 && !mask; ++modifier) {
            for (int i = 0; i < perModifier && !mask; ++i) {
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                // A keycode of 0 marks an unused slot in the row, and XCB_NO_SYMBOL ends the
                // Num_Lock list.
                for (xcb_keycode_t* n = numLockCodes; code && *n != XCB_NO_SYMBOL; ++n) {
                    if (*n == code) {
                        mask = quint16(1u << modifier);
                        break;
                    }
                }
            }
        }
        std::free(reply);
    }
    std::free(numLockCodes);
    return mask;
}

// A grab matches the modifier state exactly, so each lock state needs its own. With Num Lock on
// mask 16 and Caps Lock on 2, the list is 0, 2, 16 and 18; without a Num Lock modifier it is 0 and
// 2.
QList<quint16> GlobalShortcuts::lockCombinations() const
{
    const quint16 numLock = numLockMask();
    QList<quint16> combinations{0, XCB_MOD_MASK_LOCK};
    if (numLock) {
        combinations.append(numLock);
        combinations.append(numLock | XCB_MOD_MASK_LOCK);
    }
    return combinations;
}

bool GlobalShortcuts::bind(const QString& name, int keyCode, quint32 modifierFlags,
                           std::function<void()> action, const QString& description)
{
    // The old binding goes first, so a bind that fails below leaves the name unbound rather than
    // on its former keys.
    unbind(name);
    m_error.clear();
    if (m_portal) {
        m_portal->bind(name, description, PortalGlobalShortcuts::triggerFor(keyCode, modifierFlags),
                       std::move(action));
        // True here means only that the request was handed over, as the desktop has not answered
        // yet.
        return true;
    }
    if (!m_connection) {
        m_error = m_unavailableReason.isEmpty() ? QStringLiteral("no X11 display") : m_unavailableReason;
        return false;
    }
    const quint32 keysym = GlobalShortcutsKeyMap::keysymForKeyCode(keyCode);
    if (!keysym) {
        m_error = QStringLiteral("unknown key code %1").arg(keyCode);
        Log::warning(QStringLiteral("[shortcuts] %1 not bound: %2").arg(name, m_error));
        return false;
    }
    // One symbol can sit on several keys, so all its keycodes are collected, without duplicates.
    // The list is null when no key has the symbol, and must be freed by the caller.
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_keySymbols, keysym);
    Binding binding;
    for (xcb_keycode_t* code = codes; code && *code != XCB_NO_SYMBOL; ++code) {
        if (!binding.keycodes.contains(*code))
            binding.keycodes.append(*code);
    }
    std::free(codes);
    if (binding.keycodes.isEmpty()) {
        m_error = QStringLiteral("the keyboard has no key for %1").arg(describeFlags(keyCode, modifierFlags));
        Log::warning(QStringLiteral("[shortcuts] %1 not bound: %2").arg(name, m_error));
        return false;
    }
    binding.modifiers = GlobalShortcutsKeyMap::x11ModifiersForFlags(modifierFlags);
    binding.action = std::move(action);

    // All grabs are queued before the first is checked, so the checks need not each wait for a
    // request of their own. Two keycodes with four lock states make 8 cookies.
    QList<xcb_void_cookie_t> cookies;
    for (quint8 keycode : binding.keycodes) {
        for (quint16 locks : lockCombinations())
            cookies.append(xcb_grab_key_checked(m_connection, 1, m_root, binding.modifiers | locks, keycode,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    bool refused = false;
    // The loop goes on after a refusal so that the errors of the remaining grabs are collected and
    // freed too.
    for (const xcb_void_cookie_t& cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    // Checking the grabs may have queued key events behind the socket's back.
    QMetaObject::invokeMethod(this, &GlobalShortcuts::readEvents, Qt::QueuedConnection);
    // A single refused combination gives up the whole binding, since the shortcut would otherwise
    // work only in some lock states. Ungrabbing the combinations that were refused has no effect.
    if (refused) {
        ungrab(binding);
        xcb_flush(m_connection);
        m_error = QStringLiteral("another program holds %1").arg(describeFlags(keyCode, modifierFlags));
        Log::warning(QStringLiteral("[shortcuts] %1 not bound: %2").arg(name, m_error));
        return false;
    }
    m_bindings.insert(name, std::move(binding));
    return true;
}

// Only queues the requests; the callers flush.
void GlobalShortcuts::ungrab(const Binding& binding)
{
    for (quint8 keycode : binding.keycodes) {
        for (quint16 locks : lockCombinations())
            xcb_ungrab_key(m_connection, keycode, m_root, binding.modifiers | locks);
    }
}

void GlobalShortcuts::unbind(const QString& name)
{
    if (m_portal) {
        m_portal->unbind(name);
        return;
    }
    const auto it = m_bindings.constFind(name);
    if (it == m_bindings.cend())
        return;
    if (m_connection) {
        ungrab(*it);
        xcb_flush(m_connection);
    }
    // Erased last, because ungrab reads the binding through this iterator.
    m_bindings.erase(it);
}

bool GlobalShortcuts::isBound(const QString& name) const
{
    return m_portal ? m_portal->isBound(name) : m_bindings.contains(name);
}

QStringList GlobalShortcuts::boundNames() const
{
    return m_portal ? m_portal->boundNames() : m_bindings.keys();
}

void GlobalShortcuts::unbindAll()
{
    // boundNames returns a list of its own, so unbind may remove entries while the loop runs.
    for (const QString& name : boundNames())
        unbind(name);
}

// Drains the queue completely: xcb may read several events from the socket at once, and the
// notifier does not fire again for those already in memory.
void GlobalShortcuts::readEvents()
{
    if (!m_connection)
        return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        // The top bit only marks events sent by another client and is removed to get the type.
        const quint8 type = event->response_type & ~0x80;
        if (type == XCB_KEY_PRESS) {
            const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
            // A held key repeats as a release and a press with one time stamp;
            // only the first press counts.
            const bool repeat = press->detail == m_releasedKeycode && press->time == m_releaseTime;
            if (!repeat)
                handleKeyPress(press->detail, press->state);
        } else if (type == XCB_KEY_RELEASE) {
            // Kept for the next press. A release of keycode 38 at time 5000 makes a press of 38 at
            // 5000 a repeat, while one at 5080 runs the action.
            const auto* release = reinterpret_cast<xcb_key_release_event_t*>(event);
            m_releasedKeycode = release->detail;
            m_releaseTime = release->time;
        } else if (type == XCB_MAPPING_NOTIFY) {
            // The symbol table caches the keyboard map, so later lookups would use the old layout
            // without this.
            xcb_refresh_keyboard_mapping(m_keySymbols, reinterpret_cast<xcb_mapping_notify_event_t*>(event));
        }
        std::free(event);
    }
    // A broken socket stays readable and would call this method without end, so the notifier is
    // switched off.
    if (xcb_connection_has_error(m_connection)) {
        Log::error(QStringLiteral("[shortcuts] The X11 connection broke; global shortcuts are off"));
        m_notifier->setEnabled(false);
    }
}

// Requires exact equality of the relevant modifiers: a binding for Control does not run on Control
// with Shift. The search stops at the first match.
void GlobalShortcuts::handleKeyPress(quint8 keycode, quint16 state)
{
    const quint16 modifiers = state & kRelevantModifiers;
    for (auto it = m_bindings.cbegin(); it != m_bindings.cend(); ++it) {
        if (it->modifiers == modifiers && it->keycodes.contains(keycode)) {
            // Copied because the action may remove the binding this key belongs to.
            const QString name = it.key();
            // The action may rebind; run a copy.
            const std::function<void()> action = it->action;
            if (action)
                action();
            Q_EMIT activated(name);
            // Leaving the loop here is required, as the action may have changed m_bindings and
            // made the iterator invalid.
            return;
        }
    }
    Log::info(
        QStringLiteral("[shortcuts] key %1 with modifiers %2 matches no shortcut").arg(keycode).arg(state));
}
