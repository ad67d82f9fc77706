#include "Permissions.h"

#include "Log.h"
#include "X11Connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
QMutex& installLock()
{
    static QMutex lock;
    return lock;
}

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
    if (stat(native.constData(), &info) != 0 || !S_ISCHR(info.st_mode))
        return false;
    const int fd = ::open(native.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool isWritableFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && ::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK | X_OK) == 0;
}
} // namespace

bool Permissions::canReadScreen() const
{
    const X11Connection x11 = X11Connection::open(m_displayName);
    if (!x11.connection)
        return false;
    xcb_generic_error_t* error = nullptr;
    auto* reply = xcb_get_image_reply(
        x11.connection, xcb_get_image(x11.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, x11.root, 0, 0, 1, 1, ~0u),
        &error);
    const bool read = reply != nullptr && error == nullptr;
    std::free(reply);
    std::free(error);
    xcb_disconnect(x11.connection);
    return read;
}

bool Permissions::hasAccessibility() const
{
    const X11Connection x11 = X11Connection::open(m_displayName);
    if (!x11.connection)
        return false;
    static const char name[] = "XTEST";
    auto* reply = xcb_query_extension_reply(
        x11.connection, xcb_query_extension(x11.connection, uint16_t(std::strlen(name)), name), nullptr);
    const bool present = reply && reply->present;
    std::free(reply);
    xcb_disconnect(x11.connection);
    return present;
}

Permissions::Status Permissions::microphoneStatus() const
{
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return Status::NotDetermined;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Kivra");
    Status status = Status::NotDetermined;
    if (context && pa_context_connect(context, m_pulseServer.isEmpty() ? nullptr : m_pulseServer.constData(),
                                      PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                status = Status::Authorized;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state)) {
                if (pa_context_errno(context) == PA_ERR_ACCESS)
                    status = Status::Denied;
                break;
            }
            const qint64 left = ConnectTimeoutMs - clock.elapsed();
            if (left <= 0) {
                Log::info(QStringLiteral("[permissions] the sound server did not answer in %1 ms")
                              .arg(ConnectTimeoutMs));
                break;
            }
            if (pa_mainloop_prepare(loop, int(left * 1000)) < 0 || pa_mainloop_poll(loop) < 0 ||
                pa_mainloop_dispatch(loop) < 0)
                break;
        }
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    pa_mainloop_free(loop);
    return status;
}

Permissions::Status Permissions::cameraStatus() const
{
    const QDir folder(m_deviceFolder);
    const QStringList nodes = folder.entryList({QStringLiteral("video*")},
                                               QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    if (nodes.isEmpty())
        return Status::NotDetermined;
    for (const QString& node : nodes)
        if (isUsableVideoNode(folder.filePath(node)))
            return Status::Authorized;
    return Status::Denied;
}

QString Permissions::installFolder() const
{
    if (!m_installFolder.isEmpty() || !QCoreApplication::instance())
        return m_installFolder;
    return installFolderFor(QCoreApplication::applicationDirPath());
}

QString Permissions::installFolderFor(const QString& applicationDir)
{
    QDir prefix(QDir::cleanPath(applicationDir));
    if (prefix.dirName() != QLatin1String("bin") || !prefix.cdUp())
        return {};
    const QString path = prefix.absolutePath();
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
    return isWritableFolder(info.absoluteFilePath()) && isWritableFolder(info.absolutePath());
}

void Permissions::openSettings(const QString& address) const
{
    Log::info(QStringLiteral("[permissions] no privacy settings page on this desktop for %1").arg(address));
}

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
    retired.push_back(current());
    current() = permissions ? std::move(permissions) : std::make_shared<Permissions>();
}
