#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class PortalRequest;

// A pointer of the desktop's, lent through the desktop portal's RemoteDesktop
// interface: on a Wayland session the X server (XWayland) reaches X11
// windows only, so this is how Kivra scrolls another program's window there.
// open() makes the portal session (CreateSession, SelectDevices with the
// pointer, Start, where the desktop may ask the user); scroll() turns the
// wheel where the pointer is; close() ends the session, as the destructor
// does. Main thread only.
class PortalRemoteDesktop : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* interface = "org.freedesktop.portal.RemoteDesktop";
    // The device types' bit for a pointer (AvailableDeviceTypes, "types").
    static constexpr uint pointerDevice = 2;
    // The desktop may ask the user before it lends its pointer.
    static constexpr int answerTimeoutMs = 60000;
    // How long one scroll may take to reach the desktop.
    static constexpr int scrollTimeoutMs = 3000;

    explicit PortalRemoteDesktop(QObject* parent = nullptr);
    ~PortalRemoteDesktop() override;

    // Whether the session's portal lends a pointer; the reason in words when
    // not ("the desktop portal has no org.freedesktop.portal.RemoteDesktop").
    static bool offersPointer(QString* reason = nullptr);

    // Makes the session; opened() tells how it went (errorString() why not).
    void open();
    bool isOpen() const { return m_started; }
    // Turns the wheel by whole notches at the pointer's place, positive
    // toward the content's end; false, with the reason, when the desktop
    // did not take them.
    bool scroll(int notches, QString* error = nullptr) const;
    void close();
    QString errorString() const { return m_error; }

signals:
    void opened(bool ready);

private:
    void selectDevices();
    void start();
    void fail(const QString& reason);

    QString m_session;
    QPointer<PortalRequest> m_request;
    bool m_started = false;
    QString m_error;
};
