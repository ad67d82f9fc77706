#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;
struct _XCBKeySymbols;

// System-wide keyboard shortcuts on X11. Each binding is named (the settings key
// it was read from) and grabs its key on the root window through a connection of
// its own, once for every combination of CapsLock and NumLock so that the
// shortcut works whether those locks are on or off. Key codes and modifier
// flags are the stored numbers (see GlobalShortcutsKeyMap). A press runs the
// binding's action on the main thread and emits activated(). Main thread only.
class GlobalShortcuts : public QObject
{
    Q_OBJECT
public:
    // Connects to the display (empty: $DISPLAY). Without a display every bind
    // fails and is logged.
    explicit GlobalShortcuts(const QByteArray& displayName = {}, QObject* parent = nullptr);
    ~GlobalShortcuts() override;

    // The application's registrar, made on first use (the application object
    // owns it).
    static GlobalShortcuts& shared();

    bool isAvailable() const { return m_connection != nullptr; }

    // Replaces the binding of the name. False (and nothing bound) when the key
    // code is unknown, the key is not on the keyboard, or another program holds
    // the combination; errorString() says which.
    bool bind(const QString& name, int keyCode, quint32 modifierFlags, std::function<void()> action);
    void unbind(const QString& name);
    void unbindAll();
    bool isBound(const QString& name) const { return m_bindings.contains(name); }
    QStringList boundNames() const { return m_bindings.keys(); }
    QString errorString() const { return m_error; }

signals:
    void activated(const QString& name);

private:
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
    // The last key release, to tell auto-repeat from a new press.
    quint8 m_releasedKeycode = 0;
    quint32 m_releaseTime = 0;
    QString m_error;
};
