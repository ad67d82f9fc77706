#pragma once

#include <QDBusConnection>
#include <QObject>

// Tells when the system woke from sleep: logind's PrepareForSleep(false) on
// the system bus. Without logind (or without a system bus) it never fires.
// The bus may be given (a test's own bus where a peer owns logind's name).
class SystemWake : public QObject
{
    Q_OBJECT

public:
    static inline const QString Service = QStringLiteral("org.freedesktop.login1");
    static inline const QString Path = QStringLiteral("/org/freedesktop/login1");
    static inline const QString Interface = QStringLiteral("org.freedesktop.login1.Manager");
    static inline const QString Signal = QStringLiteral("PrepareForSleep");

    // Follows the system bus; made on first use on the main thread.
    static SystemWake& shared();

    explicit SystemWake(const QDBusConnection& bus, QObject* parent = nullptr);
    // Whether the signal is being followed.
    bool isListening() const { return m_listening; }

signals:
    void didWake();
    void willSleep();

private slots:
    void prepareForSleep(bool sleeping);

private:
    bool m_listening = false;
};
