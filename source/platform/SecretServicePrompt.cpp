/*
 * Runs one prompt synchronously: a static call keeps a local object to receive the Completed
 * signal, asks the service to show the prompt, then spins a nested event loop until the signal or
 * a timer ends it. The slot stores the answer in that object, and the flag it sets tells an answer
 * from a timeout.
 */
#include "platform/SecretServicePrompt.h"

#include <QDBusMessage>
#include <QEventLoop>
#include <QTimer>

namespace {
const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kPromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
} // namespace

SecretServicePrompt::Outcome SecretServicePrompt::run(const QDBusConnection& bus,
                                                      const QDBusObjectPath& prompt,
                                                      const QDeadlineTimer& deadline, QDBusVariant* result,
                                                      QString* error)
{
    if (prompt.path().isEmpty() || prompt.path() == QLatin1String("/"))
        return Outcome::Completed;
    QDBusConnection connection(bus);
    SecretServicePrompt waiter;
    // Subscribed before Prompt is called, so that an answer given at once is not missed.
    if (!connection.connect(kService, prompt.path(), kPromptInterface, QStringLiteral("Completed"), &waiter,
                            SLOT(completed(bool, QDBusVariant)))) {
        *error = QStringLiteral("Could not follow the Secret Service's prompt");
        return Outcome::Failed;
    }
    const auto stopFollowing = [&] {
        connection.disconnect(kService, prompt.path(), kPromptInterface, QStringLiteral("Completed"), &waiter,
                              SLOT(completed(bool, QDBusVariant)));
    };
    QDBusMessage show =
        QDBusMessage::createMethodCall(kService, prompt.path(), kPromptInterface, QStringLiteral("Prompt"));
    show << QString(); // no parent window
    // An expired deadline leaves 0 ms, which is raised to 1; 300 ms left stays 300.
    const QDBusMessage shown =
        connection.call(show, QDBus::Block, int(qMax<qint64>(1, deadline.remainingTime())));
    if (shown.type() == QDBusMessage::ErrorMessage) {
        stopFollowing();
        *error = shown.errorMessage();
        return Outcome::Failed;
    }
    if (!waiter.m_done && !deadline.hasExpired()) {
        QEventLoop loop;
        // Signal and timer both quit this loop, so its end alone does not say which came first;
        // m_done does.
        QObject::connect(&waiter, &SecretServicePrompt::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(int(qMax<qint64>(1, deadline.remainingTime())), &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Unsubscribing first keeps a Completed signal caused by Dismiss below away from waiter.
    stopFollowing();
    if (!waiter.m_done) {
        connection.send(QDBusMessage::createMethodCall(kService, prompt.path(), kPromptInterface,
                                                       QStringLiteral("Dismiss")));
        return Outcome::TimedOut;
    }
    if (waiter.m_dismissed)
        return Outcome::Dismissed;
    *result = waiter.m_result;
    return Outcome::Completed;
}

void SecretServicePrompt::completed(bool dismissed, const QDBusVariant& result)
{
    // Stored before finished() is emitted, because run() reads these fields once the loop has
    // quit.
    m_done = true;
    m_dismissed = dismissed;
    m_result = result;
    emit finished();
}
