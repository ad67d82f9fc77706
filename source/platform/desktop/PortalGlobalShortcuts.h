#pragma once

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

class PortalRequest;

// System-wide shortcuts on a Wayland session, through the desktop portal's
// GlobalShortcuts interface: the X server there (XWayland) sees keys only
// while an X11 window has the focus. The bindings are the session's
// shortcuts: each change (a bind or unbind, as Settings changes them) is
// gathered for a turn of the event loop, then the portal session is made anew
// with every binding (the portal binds a session's shortcuts once). The
// desktop decides the keys: it may take the preferred trigger, ask the user,
// or assign others; assignedTrigger() tells what it answered. Main thread only.
class PortalGlobalShortcuts : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* interface = "org.freedesktop.portal.GlobalShortcuts";
    // The desktop may show its own dialog for the keys.
    static constexpr int answerTimeoutMs = 120000;

    explicit PortalGlobalShortcuts(QObject* parent = nullptr);
    ~PortalGlobalShortcuts() override;

    // Whether the session's portal offers global shortcuts; the reason when not.
    static bool isOffered(QString* reason = nullptr);

    // The preferred trigger in the form the portal takes ("CTRL+SHIFT+5",
    // "LOGO+a"), from a stored key code and modifier flags; empty when the key
    // is not known.
    static QString triggerFor(int keyCode, quint32 modifierFlags);

    void bind(const QString& name, const QString& description, const QString& preferredTrigger,
              std::function<void()> action);
    void unbind(const QString& name);
    bool isBound(const QString& name) const { return m_bindings.contains(name); }
    QStringList boundNames() const { return m_bindings.keys(); }
    // What the desktop assigned to the binding ("Ctrl+Shift+5" as the desktop
    // words it); empty until it answered, or when it assigned nothing.
    QString assignedTrigger(const QString& name) const { return m_assigned.value(name); }
    // The reason the last binding failed; empty when it did not.
    QString errorString() const { return m_error; }

signals:
    void activated(const QString& name);
    // The desktop answered a binding (or failed to): assignedTrigger() and
    // errorString() are up to date.
    void bindingsChanged();

private slots:
    void onActivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                     const QVariantMap& options);
    void onShortcutsChanged(const QDBusObjectPath& session, const QDBusArgument& shortcuts);

private:
    struct Binding
    {
        QString description;
        QString preferredTrigger;
        std::function<void()> action;
    };

    void scheduleRebind();
    void rebind();
    void closeSession();
    void bindShortcuts();
    void readAssigned(const QVariant& shortcuts);
    void fail(const QString& reason);

    QHash<QString, Binding> m_bindings;
    QHash<QString, QString> m_assigned;
    QString m_session;
    QPointer<PortalRequest> m_request;
    bool m_rebindScheduled = false;
    QString m_error;
};
