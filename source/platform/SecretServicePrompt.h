#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>

// A prompt of the Secret Service (to unlock a keyring, make the default one or
// delete an item): shown with Prompt(""), then waited for on the calling
// thread, which runs an event loop of its own meanwhile, until its Completed
// signal or the deadline; a prompt still open at the deadline is dismissed.
class SecretServicePrompt : public QObject
{
    Q_OBJECT
public:
    enum class Outcome
    {
        Completed,
        Dismissed,
        Failed,
        TimedOut
    };

    // The prompt "/" needs nothing and completes at once with an empty result.
    static Outcome run(const QDBusConnection& bus, const QDBusObjectPath& prompt,
                       const QDeadlineTimer& deadline, QDBusVariant* result, QString* error);

private slots:
    void completed(bool dismissed, const QDBusVariant& result);

signals:
    void finished();

private:
    bool m_done = false;
    bool m_dismissed = false;
    QDBusVariant m_result;
};
