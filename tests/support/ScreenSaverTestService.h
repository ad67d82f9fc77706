#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>

// The session's screen saver as far as inhibition goes: serves
// "org.freedesktop.ScreenSaver" on a (private) bus and records the Inhibit and
// UnInhibit calls. It answers from the thread that owns it, so callers must
// not block waiting for it there.
class ScreenSaverTestService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    struct Inhibition
    {
        QString application;
        QString reason;
        uint cookie = 0;
    };

    explicit ScreenSaverTestService(QDBusConnection connection, QObject* parent = nullptr);
    ~ScreenSaverTestService() override;

    // Claims the service name and serves the object; false when either fails.
    bool registerService();

    QList<Inhibition> inhibitions() const { return m_inhibitions; }
    QList<uint> released() const { return m_released; }
    // Cookies inhibited and not yet released.
    int activeCount() const;

public slots:
    uint Inhibit(const QString& application, const QString& reason);
    void UnInhibit(uint cookie);

private:
    QDBusConnection m_connection;
    QList<Inhibition> m_inhibitions;
    QList<uint> m_released;
    uint m_next = 41;
};
