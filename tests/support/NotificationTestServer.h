#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// A desktop notification server for tests: serves
// "org.freedesktop.Notifications" on a (private) bus, records every Notify call,
// and lets the test click a notice (ActionInvoked) or close it
// (NotificationClosed). It can also stay silent, so that callers run into their
// time limit.
class NotificationTestServer : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call
    {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint id = 0; // what the server answered
    };

    explicit NotificationTestServer(QDBusConnection connection, QObject* parent = nullptr);
    ~NotificationTestServer() override;

    // Claims the service name and serves the object; false when either fails.
    bool registerService();
    void unregisterService();

    const QList<Call>& calls() const { return m_calls; }
    void clear() { m_calls.clear(); }
    // Waits (running the event loop) until at least that many calls came.
    bool waitForCalls(int count, int timeoutMs = 5000);
    QList<uint> closedIds() const { return m_closedIds; }
    // No answer to Notify from now on (the caller's time limit runs out).
    void setSilent(bool silent) { m_silent = silent; }

    // What the user does to a notice on screen.
    void invokeAction(uint id, const QString& actionKey = QStringLiteral("default"));
    void closeByUser(uint id);

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

signals:
    Q_SCRIPTABLE void ActionInvoked(uint id, const QString& actionKey);
    Q_SCRIPTABLE void NotificationClosed(uint id, uint reason);
    // A Notify call was recorded (not exported on the bus).
    void notified();

private:
    QDBusConnection m_connection;
    QList<Call> m_calls;
    QList<uint> m_closedIds;
    uint m_nextId = 1;
    bool m_silent = false;
    bool m_registered = false;
};
