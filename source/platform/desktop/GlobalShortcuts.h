#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class PortalGlobalShortcuts;
class QSocketNotifier;
struct xcb_connection_t;
struct _XCBKeySymbols;

// System-wide keyboard shortcuts. On an X11 session each binding is named (the settings key
// it was read from) and grabs its key on the root window through a connection of
// its own, once for every combination of CapsLock and NumLock so that the
// shortcut works whether those locks are on or off. Key codes and modifier
// flags are the stored numbers (see GlobalShortcutsKeyMap). A press runs the
// binding's action on the main thread and emits activated(). On a Wayland
// session, where the X server sees keys only while an X11 window has the
// focus, the bindings go to the desktop portal instead
// (PortalGlobalShortcuts), which decides the keys; where the desktop offers
// no such portal there is no way to take keys, and every bind fails with the
// reason. Main thread only.
class GlobalShortcuts : public QObject
{
    Q_OBJECT
public:
    // Connects to the display (empty: $DISPLAY). Without a display every bind
    // fails and is logged.
    explicit GlobalShortcuts(const QByteArray& displayName = {}, QObject* parent = nullptr);
    ~GlobalShortcuts() override;

    // The application's registrar, made on first use (the application object
    // owns it): X11 key grabs on an X11 session, the desktop portal on a
    // Wayland session.
    static GlobalShortcuts& shared();

    enum class Backend
    {
        X11Grabs,
        Portal,
        // A Wayland session whose portal has no global shortcuts.
        None,
    };
    Backend backend() const;
    bool isAvailable() const { return m_connection != nullptr || m_portal != nullptr; }
    // Why there are no global shortcuts (empty when there are).
    QString unavailableReason() const { return m_unavailableReason; }

    // Replaces the binding of the name. False (and nothing bound) when the key
    // code is unknown, the key is not on the keyboard, or another program holds
    // the combination; errorString() says which.
    // With the portal the binding is handed to the desktop, which answers
    // later (assignedTrigger()); `description` names the action there.
    bool bind(const QString& name, int keyCode, quint32 modifierFlags, std::function<void()> action,
              const QString& description = {});
    void unbind(const QString& name);
    void unbindAll();
    bool isBound(const QString& name) const;
    QStringList boundNames() const;
    QString errorString() const { return m_error; }
    // The keys the desktop assigned to a binding, in its words (portal only;
    // empty until it answered).
    QString assignedTrigger(const QString& name) const;

signals:
    void activated(const QString& name);
    // The desktop answered a change of the bindings (portal only).
    void bindingsChanged();

private:
    struct PortalTag
    {
    };
    GlobalShortcuts(PortalTag, QObject* parent);

    struct Binding
    {
        QList<quint8> keycodes;
        quint16 modifiers = 0;
        std::function<void()> action;
    };

    void readEvents();
    void handleKeyPress(quint8 keycode, quint16 state);
    void ungrab(const Binding& binding);
    QList<quint16> lockCombinations() const;
    quint16 numLockMask() const;

    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    _XCBKeySymbols* m_keySymbols = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    QHash<QString, Binding> m_bindings;
    PortalGlobalShortcuts* m_portal = nullptr;
    QString m_unavailableReason;
    // The last key release, to tell auto-repeat from a new press.
    quint8 m_releasedKeycode = 0;
    quint32 m_releaseTime = 0;
    QString m_error;
};
