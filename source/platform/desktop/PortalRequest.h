#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

// One call to the desktop portal (org.freedesktop.portal.Desktop on the
// session bus) whose answer comes later, as the Response signal of a request
// object the portal makes for it. The request's path is known before the
// call (our unique name and a token of ours), so the signal is listened for
// before the call goes out and no answer can be missed.
//
// finished() is emitted exactly once: with the portal's answer, with the
// error of the call, or when the time limit passes first.
class PortalRequest : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* service = "org.freedesktop.portal.Desktop";
    static constexpr const char* objectPath = "/org/freedesktop/portal/desktop";

    struct Answer
    {
        // The portal's response: 0 done, 1 refused by the user, 2 ended
        // otherwise. 2 as well when the call failed or timed out.
        uint response = 2;
        QVariantMap results;
        // Set when the portal gave no response: its error or the time-out.
        QString error;

        bool succeeded() const { return error.isEmpty() && response == 0; }
        // The reason in words, for logs and alerts ("the desktop refused").
        QString reason() const;
        // The session a CreateSession answered with (a path; some portals
        // give it as a string).
        QString sessionHandle() const;
    };

    // `arguments` come first, then the options (a{sv}) with our handle token
    // added; the call goes out on start().
    PortalRequest(const QString& interface, const QString& method, const QVariantList& arguments,
                  const QVariantMap& options, int timeoutMs, QObject* parent = nullptr,
                  const QDBusConnection& bus = QDBusConnection::sessionBus());
    ~PortalRequest() override;

    void start();
    bool isFinished() const { return m_finished; }
    const Answer& answer() const { return m_answer; }

    // Runs a request to its end in a local event loop: for a helper process
    // that has nothing else to do while it waits.
    static Answer run(const QString& interface, const QString& method, const QVariantList& arguments,
                      const QVariantMap& options, int timeoutMs);

    // The version property of one of the portal's interfaces: 0, with the
    // reason in `error`, when the portal or that interface is missing.
    static uint interfaceVersion(const QString& interface, QString* error = nullptr,
                                 const QDBusConnection& bus = QDBusConnection::sessionBus());
    // Another property of one of the portal's interfaces: invalid, with the
    // reason in `error`, when the portal cannot be asked.
    static QVariant property(const QString& interface, const QString& name, QString* error = nullptr,
                             const QDBusConnection& bus = QDBusConnection::sessionBus());

    // A token for the last element of a request's or session's path.
    static QString newToken(const QString& prefix);
    // The path the portal gives a request or session made by `bus` with the
    // token ("/org/freedesktop/portal/desktop/<kind>/<sender>/<token>").
    static QString pathFor(const QDBusConnection& bus, const QString& kind, const QString& token);

signals:
    void finished(const PortalRequest::Answer& answer);

private slots:
    void onResponse(uint response, const QVariantMap& results);

private:
    void finish(const Answer& answer);
    void listen(const QString& path);
    void stopListening();

    QDBusConnection m_bus;
    QString m_interface;
    QString m_method;
    QVariantList m_arguments;
    QString m_path;
    QTimer m_limit;
    Answer m_answer;
    bool m_listening = false;
    bool m_finished = false;
};
