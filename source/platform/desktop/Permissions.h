#pragma once

#include "platform/desktop/KeptX11Connection.h"
#include "platform/desktop/SoundServerProbe.h"

#include <QByteArray>
#include <QString>

#include <memory>

// What this desktop lets Kivra do, each answer read from one fact of the
// running system. Nothing here ever prompts the user: there is no system
// prompt to show, so a request answers the current state.
//   screen      a 1 x 1 read of the X11 root window succeeds;
//   microphone  libpulse connects (no autospawn, short time limit): granted;
//               the server refuses the client: denied; no server: not
//               determined;
//   camera      a /dev/video* node that is a readable and writable character
//               device: granted; nodes but none usable: denied; none: not
//               determined;
//   accessibility the X11 connection offers the XTEST extension;
//   automation  (seamless updates) the install folder and its parent are
//               writable.
// A refused permission is explained with its cause and its fix (adviceFor).
// No answer is cached; every call asks again, over an X11 connection and a
// sound server connection opened on first use and kept (a new connection
// costs each server far more than the question). The answers take a few
// milliseconds at most (a new PulseAudio connection waits ConnectTimeoutMs
// at the very most). Any thread.
class Permissions
{
public:
    enum class Status
    {
        NotDetermined,
        Denied,
        Authorized
    };
    static constexpr int ConnectTimeoutMs = 1000;

    virtual ~Permissions() = default;

    virtual bool canReadScreen() const;
    virtual Status microphoneStatus() const;
    virtual Status cameraStatus() const;
    virtual bool hasAccessibility() const;
    virtual bool canAutomateUpdates() const;
    // Always false here: no desktop has a prompt for these permissions.
    virtual bool canShowSystemPrompt() const { return false; }

    // Why a permission is missing on this system and how the user grants it,
    // for the privacy page address Kivra asks for (its last part names the
    // permission: "Privacy_ScreenCapture", "Privacy_Microphone",
    // "Privacy_Camera", "Privacy_Accessibility", "Privacy_Automation").
    struct Advice
    {
        QString title;
        QString cause;
        QString fix;
    };
    Advice adviceFor(const QString& address) const;
    // The desktop's own settings program, when one is installed; empty otherwise.
    static QString desktopSettingsProgram();
    // No desktop has a privacy page: a short alert names the cause and the
    // fix, and its "Open Settings" starts the desktop's settings where there
    // are some. Answers whether the user was shown something (false without a
    // widget application: then only the log holds the advice). Main thread.
    virtual bool openSettings(const QString& address) const;

    // Where the facts are read. Empty display and PulseAudio server: the
    // session's ($DISPLAY, the default server); devices: "/dev"; install
    // folder: installFolderFor() of the executable's folder.
    void setDisplayName(const QByteArray& name) { m_displayName = name; }
    void setPulseServer(const QByteArray& server) { m_pulseServer = server; }
    void setDeviceFolder(const QString& folder) { m_deviceFolder = folder; }
    void setInstallFolder(const QString& folder) { m_installFolder = folder; }
    QString installFolder() const;
    // The prefix Kivra was installed into from the folder of its executable
    // (<prefix>/bin): only a prefix holding the marker "share/kivra/install-folder"
    // that the install writes, and never "/usr" or "/" (a build tree has no
    // marker). Empty when there is none.
    static QString installFolderFor(const QString& applicationDir);
    // Whether an update may replace the install folder: the folder and its parent
    // are writable and searchable. False for an empty folder.
    static bool canReplaceFolder(const QString& folder);

    static Permissions& shared();
    // Replaces the shared answers; null puts a plain instance back.
    static void install(std::shared_ptr<Permissions> permissions);

private:
    QByteArray m_displayName;
    QByteArray m_pulseServer;
    const std::unique_ptr<KeptX11Connection> m_x11 = std::make_unique<KeptX11Connection>();
    const std::unique_ptr<SoundServerProbe> m_soundServer = std::make_unique<SoundServerProbe>();
    QString m_deviceFolder = QStringLiteral("/dev");
    QString m_installFolder;
};
