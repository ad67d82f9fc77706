/*
 * Answers which permissions the running system grants by probing it, and words a missing one as a
 * cause and a fix. The status methods ask the X server, a desktop portal, the sound server or the
 * device folder on each call. adviceFor() repeats some of those questions to choose its wording,
 * and openSettings() logs that text, then shows it in an alert when widgets are available. Callers
 * reach one shared instance through shared(), and install() swaps it under the same lock.
 */
#include "platform/desktop/Permissions.h"

#include "platform/Log.h"
#include "platform/SessionKind.h"
#include "platform/desktop/PortalRemoteDesktop.h"
#include "platform/desktop/PortalScreenshot.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// Local to a function, so it is constructed on first use even when another static initialiser gets
// here first.
QMutex& installLock()
{
    static QMutex lock;
    return lock;
}

// Hands out the pointer itself, not a copy, so that install() can assign through it. Both callers
// hold installLock() while they touch it.
std::shared_ptr<Permissions>& current()
{
    static std::shared_ptr<Permissions> permissions = std::make_shared<Permissions>();
    return permissions;
}

// A node is usable when it is a character device that opens for reading and
// writing: the open itself is the test, so a refused node shows as refused
// also for a user (root) whom the file modes would let through.
bool isUsableVideoNode(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info
    {
    };
    // stat() follows links, so a link to a device counts as the device it names.
    if (stat(native.constData(), &info) != 0 || !S_ISCHR(info.st_mode))
        return false;
    // O_NONBLOCK keeps the open from waiting on the device, and O_CLOEXEC keeps the descriptor out
    // of a program another thread may start meanwhile.
    const int fd = ::open(native.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Adding or renaming entries takes both write and search permission on a folder, hence W_OK with
// X_OK. A missing path or a plain file already fails at isDir().
bool isWritableFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && ::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK | X_OK) == 0;
}
} // namespace

bool Permissions::canReadScreen() const
{
    // XWayland refuses to show its root window, and would show only X11
    // windows anyway: the screen is the portal's to give there, and the desktop
    // asks the user when Kivra first takes a picture.
    if (SessionKind::isWayland())
        return PortalScreenshot::isAvailable();
    return m_x11->ask(m_displayName, [](const X11Connection& x11) {
        xcb_generic_error_t* error = nullptr;
        // Asks for the single pixel at 0,0 with all planes set: enough for the server to allow or
        // refuse, and almost nothing to transfer.
        auto* reply = xcb_get_image_reply(
            x11.connection,
            xcb_get_image(x11.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, x11.root, 0, 0, 1, 1, ~0u), &error);
        // A broken connection can leave both pointers null, so the absence of an error alone does
        // not prove a read.
        const bool read = reply != nullptr && error == nullptr;
        // xcb allocates the reply and the error with malloc and leaves them to the caller; free()
        // accepts the one that is null.
        std::free(reply);
        std::free(error);
        return read;
    });
}

bool Permissions::hasAccessibility() const
{
    // XWayland's XTEST reaches X11 windows only: another program's window is
    // scrolled through the pointer the desktop portal lends, where it does.
    if (SessionKind::isWayland())
        return PortalRemoteDesktop::offersPointer();
    return m_x11->ask(m_displayName, [](const X11Connection& x11) {
        static const char name[] = "XTEST";
        auto* reply = xcb_query_extension_reply(
            x11.connection, xcb_query_extension(x11.connection, uint16_t(std::strlen(name)), name), nullptr);
        // The server also replies for an extension it does not have, with present set to 0, so a
        // reply alone is not a yes.
        const bool present = reply && reply->present;
        std::free(reply);
        return present;
    });
}

Permissions::Status Permissions::microphoneStatus() const
{
    switch (m_soundServer->ask(m_pulseServer, ConnectTimeoutMs)) {
    case SoundServerProbe::Answer::Taken:
        return Status::Authorized;
    case SoundServerProbe::Answer::Refused:
        return Status::Denied;
    case SoundServerProbe::Answer::NoServer:
        break;
    }
    // Without a server nobody has refused anything, so the question stays open rather than denied.
    return Status::NotDetermined;
}

Permissions::Status Permissions::cameraStatus() const
{
    // A camera named by KIVRA_CAMERA_INPUT (read by the camera list) is one
    // the user chose to use.
    if (qEnvironmentVariable("KIVRA_CAMERA_INPUT").contains(QLatin1Char(':')))
        return Status::Authorized;
    const QDir folder(m_deviceFolder);
    // Device nodes are listed only with QDir::System. QDir::Files lets regular files named video*
    // in too; these fail the character device test, so a folder with nothing else gives Denied.
    const QStringList nodes = folder.entryList({QStringLiteral("video*")},
                                               QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    if (nodes.isEmpty())
        return Status::NotDetermined;
    // One usable node is enough: with video0 refused and video1 opening, the answer is Authorized.
    for (const QString& node : nodes)
        if (isUsableVideoNode(folder.filePath(node)))
            return Status::Authorized;
    return Status::Denied;
}

QString Permissions::installFolder() const
{
    // A folder set by hand wins unchecked. Without an application object the executable's folder
    // cannot be asked for, so the empty member is returned.
    if (!m_installFolder.isEmpty() || !QCoreApplication::instance())
        return m_installFolder;
    return installFolderFor(QCoreApplication::applicationDirPath());
}

QString Permissions::installFolderFor(const QString& applicationDir)
{
    // cleanPath() drops a trailing slash and folds "..", so dirName() sees the real last part.
    // "/opt/kivra/bin/" becomes "/opt/kivra/bin", and cdUp() then leaves "/opt/kivra".
    QDir prefix(QDir::cleanPath(applicationDir));
    if (prefix.dirName() != QLatin1String("bin") || !prefix.cdUp())
        return {};
    const QString path = prefix.absolutePath();
    // "/usr/bin" leads to "/usr" and "/bin" to "/"; both are refused before the marker is looked
    // for, so a marker there changes nothing.
    if (path == QLatin1String("/usr") || path == QLatin1String("/"))
        return {};
    if (!QFileInfo(path + QStringLiteral("/share/kivra/install-folder")).isFile())
        return {};
    return path;
}

bool Permissions::canAutomateUpdates() const
{
    return canReplaceFolder(installFolder());
}

bool Permissions::canReplaceFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QFileInfo info(folder);
    // Putting another folder in place of this one changes the parent's entries, so "/opt/kivra"
    // needs "/opt" writable as well. installFolderFor() gives a path without a trailing slash,
    // which absolutePath() needs to step up to the parent.
    return isWritableFolder(info.absoluteFilePath()) && isWritableFolder(info.absolutePath());
}

// Goes by the end of the address, and an address that matches no branch gets the screen advice.
// The text presumes the permission is missing; no branch reports it as granted. The Wayland
// accessibility branch must stay ahead of the plain one, which would otherwise catch its
// addresses.
Permissions::Advice Permissions::adviceFor(const QString& address) const
{
    const QString display =
        m_displayName.isEmpty() ? qEnvironmentVariable("DISPLAY") : QString::fromLocal8Bit(m_displayName);
    if (address.endsWith(QLatin1String("Privacy_Camera"))) {
        if (cameraStatus() == Status::NotDetermined)
            return {
                QStringLiteral("No camera found"),
                QStringLiteral("There is no video device (%1/video*) on this computer.").arg(m_deviceFolder),
                QStringLiteral("Connect a camera, then try again.")};
        return {
            QStringLiteral("Kivra cannot use the camera"),
            QStringLiteral("Your user may not open the video devices (%1/video*).").arg(m_deviceFolder),
            QStringLiteral("Add yourself to the \"video\" group (sudo usermod -aG video $USER), then log out "
                           "and in again.")};
    }
    if (address.endsWith(QLatin1String("Privacy_Microphone"))) {
        if (microphoneStatus() == Status::Denied)
            return {
                QStringLiteral("Kivra cannot use the microphone"),
                QStringLiteral("The sound server refused Kivra's connection."),
                QStringLiteral("Allow your user to use the sound server (PipeWire or PulseAudio), then try "
                               "again.")};
        return {QStringLiteral("Kivra cannot use the microphone"),
                QStringLiteral("No sound server is running."),
                QStringLiteral(
                    "Start it (systemctl --user start pipewire-pulse, or pulseaudio --start), then try "
                    "again.")};
    }
    if (address.endsWith(QLatin1String("Privacy_Automation")))
        return {
            QStringLiteral("Kivra cannot update itself"),
            installFolder().isEmpty()
                ? QStringLiteral("Kivra was not installed in a folder it may update.")
                : QStringLiteral("The install folder %1 (or the folder above it) is not writable.")
                      .arg(installFolder()),
            QStringLiteral("Install Kivra in a folder your user owns, or install updates from the download "
                           "page.")};
    if (address.endsWith(QLatin1String("Privacy_Accessibility")) && SessionKind::isWayland()) {
        QString reason;
        // Called for the reason alone; the answer is ignored, and an empty reason is replaced by a
        // general phrase below.
        PortalRemoteDesktop::offersPointer(&reason);
        return {
            QStringLiteral("Kivra cannot send keys and scrolls"),
            QStringLiteral("This desktop does not let applications scroll other windows: %1.")
                .arg(reason.isEmpty() ? QStringLiteral("its remote desktop portal refused Kivra") : reason),
            QStringLiteral("Use a desktop whose portal offers remote desktop control (KDE Plasma, GNOME), "
                           "or an X11 session.")};
    }
    if (address.endsWith(QLatin1String("Privacy_Accessibility")))
        return {
            QStringLiteral("Kivra cannot send keys and scrolls"),
            QStringLiteral("The X server (%1) does not offer the XTEST extension.").arg(display),
            QStringLiteral("Use an X11 session whose server has XTEST (the standard Xorg server has it).")};
    if (SessionKind::isWayland()) {
        QString reason;
        // With a portal present, the missing permission is put down to a refusal; without one,
        // reason says why and goes into the text below.
        if (PortalScreenshot::isAvailable(&reason))
            return {QStringLiteral("Kivra cannot read the screen"),
                    QStringLiteral("The desktop's screenshot portal refused Kivra's last request."),
                    QStringLiteral("Take a screenshot again and allow Kivra when the desktop asks; where the "
                                   "desktop keeps its answers, allow Kivra in its privacy settings.")};
        return {QStringLiteral("Kivra cannot read the screen"),
                QStringLiteral("On a Wayland session Kivra reads the screen through the desktop portal, and "
                               "there is none: %1")
                    .arg(reason),
                QStringLiteral("Install xdg-desktop-portal with the backend of your desktop "
                               "(xdg-desktop-portal-gnome, -kde or -wlr), then log out and in again.")};
    }
    return {QStringLiteral("Kivra cannot read the screen"),
            QStringLiteral("The X display %1 refused to show its contents to Kivra.").arg(display),
            QStringLiteral("Run Kivra in an X11 session (on a Wayland desktop, log in with its \"on Xorg\" "
                           "session).")};
}

// The first program found in PATH wins, in the order of the list: with both gnome-control-center
// and systemsettings installed, the former is returned whichever desktop is running.
QString Permissions::desktopSettingsProgram()
{
    for (const char* program : {"gnome-control-center", "systemsettings", "xfce4-settings-manager",
                                "mate-control-center", "cinnamon-settings", "lxqt-config"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(program));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

bool Permissions::openSettings(const QString& address) const
{
    const Advice advice = adviceFor(address);
    // Logged before the check for widgets, so the advice is kept even when no alert can be shown.
    Log::info(QStringLiteral("[permissions] settings for %1: %2 %3 %4")
                  .arg(address, advice.title, advice.cause, advice.fix));
    // QMessageBox needs a QApplication; a QGuiApplication or QCoreApplication is not enough.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    // Shown with show() and not exec(), so this method returns while the alert is still open. The
    // alert therefore lives on the heap and deletes itself when closed.
    auto* alert =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Kivra"), advice.title, QMessageBox::NoButton);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setObjectName(QStringLiteral("KivraPermissionAdvice"));
    alert->setInformativeText(advice.cause + QStringLiteral("\n\n") + advice.fix);
    const QString settings = desktopSettingsProgram();
    QPushButton* open = settings.isEmpty()
                            ? nullptr
                            : alert->addButton(QStringLiteral("Open Settings"), QMessageBox::AcceptRole);
    alert->addButton(QMessageBox::Ok);
    // The handler runs after this method has returned, so it captures copies. open is null when no
    // settings program was found, and the handler then does nothing.
    QObject::connect(alert, &QMessageBox::buttonClicked, alert, [open, settings](QAbstractButton* button) {
        if (open && button == open && !QProcess::startDetached(settings, {}))
            Log::error(QStringLiteral("[permissions] could not start %1").arg(settings));
    });
    alert->show();
    alert->raise();
    return true;
}

// The lock covers only the reading of the pointer. The reference stays valid afterwards because
// install() keeps each instance it replaces.
Permissions& Permissions::shared()
{
    QMutexLocker locker(&installLock());
    return *current();
}

void Permissions::install(std::shared_ptr<Permissions> permissions)
{
    QMutexLocker locker(&installLock());
    // Callers may still hold a reference to the one replaced.
    static std::vector<std::shared_ptr<Permissions>> retired;
    // Must come before the assignment, which could otherwise drop the last owner and destroy an
    // instance still in use. The list is not emptied while the program runs, so it grows by one
    // with each call.
    retired.push_back(current());
    current() = permissions ? std::move(permissions) : std::make_shared<Permissions>();
}
