#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>
#include <mutex>

// A screen cast session of the desktop portal (org.freedesktop.portal.ScreenCast):
// on a Wayland session the desktop hands a program the screen as a PipeWire
// video stream, after asking the user. The session chooses one monitor, asks
// the desktop to keep the choice (persist mode 2) and gives back the token
// that lets the next session skip the question.
//
// open() runs the portal's requests in a local event loop on the calling
// thread; every wait has a time limit. The session is closed by close() or
// when the object goes; when the desktop closes it first (the user pressed
// the desktop's stop, the output went away), the handler set by
// onClosedByDesktop() runs, on the main thread.
class PortalScreenCast : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* interface = "org.freedesktop.portal.ScreenCast";
    // The desktop may ask the user, so the wait for Start is long.
    static constexpr int timeoutMs = 60000;

    struct Options
    {
        // The pointer drawn into the frames; otherwise left out (or sent apart).
        bool showsCursor = true;
        // The token of an earlier session: the desktop then asks nothing.
        QString restoreToken;
    };

    // One stream of the session: its PipeWire node and the part of the
    // desktop it shows, in the compositor's logical coordinates.
    struct Stream
    {
        quint32 nodeId = 0;
        QPoint position;
        QSize size;
    };

    explicit PortalScreenCast(QObject* parent = nullptr);
    ~PortalScreenCast() override;

    // Creates the session, selects a monitor and starts it. False with the
    // reason in `error`; `refused` tells the user's refusal (portal response 1)
    // from the other failures.
    bool open(const Options& options, QString* error, bool* refused = nullptr);
    const QList<Stream>& streams() const { return m_streams; }
    // The token the desktop gave for the next session (empty when it gave none).
    QString restoreToken() const { return m_restoreToken; }
    // A new descriptor of the PipeWire connection that reaches the session's
    // nodes (the caller owns it); -1 with the reason in `error`.
    int openPipeWireRemote(QString* error) const;
    // Moves the object to the main thread and runs `handler` there when the
    // desktop closes the session.
    void onClosedByDesktop(std::function<void()> handler);
    void close();

    // Whether the session's portal offers screen casts; the reason when not.
    static bool isAvailable(QString* reason = nullptr);

private slots:
    void onClosed();

private:
    void stopListening();

    // Guards the session and the listening: the desktop's Closed arrives on
    // the main thread, the recording ends on another.
    mutable std::mutex m_lock;
    QString m_session;
    QList<Stream> m_streams;
    QString m_restoreToken;
    std::function<void()> m_closedHandler;
    bool m_listening = false;
};
