/*
 * Watches one folder through inotify and hands on its changes in batches. openWatch() makes a
 * descriptor, adopt() takes it over with a callback, and start() ties it to a socket notifier.
 * From then on readEvents() drains the kernel's queue into pending state and flush(), on a 100 ms
 * timer, delivers it: one call for "something changed", or one per new entry name. stop() ends the
 * watch and clears the pending state, and starting a new watch goes through it first.
 */
#include "platform/desktop/DirectoryWatcher.h"

#include "platform/Log.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr uint32_t AnyChangeMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                   IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Reacts to a file being closed after writing or moved in, not to its creation, when its content
// may still be incomplete. IN_ONLYDIR makes the watch fail if the path is not a folder.
constexpr uint32_t NewEntriesMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

DirectoryWatcher::Descriptor::~Descriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Closes the descriptor held so far before taking the other's. Without the self check, assigning
// an object to itself would close its descriptor and keep the dead number.
DirectoryWatcher::Descriptor& DirectoryWatcher::Descriptor::operator=(Descriptor&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

int DirectoryWatcher::Descriptor::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

DirectoryWatcher::DirectoryWatcher(QObject* parent) : QObject(parent)
{
    m_flush.setSingleShot(true);
    // Changes within 100 ms of the first are gathered: events at 0, 40 and 90 ms lead to one flush
    // at about 100 ms.
    m_flush.setInterval(100);
    connect(&m_flush, &QTimer::timeout, this, &DirectoryWatcher::flush);
}

DirectoryWatcher::DirectoryWatcher(const QString& path, Callback callback, QObject* parent)
    : DirectoryWatcher(parent)
{
    watchWithPath(path, std::move(callback));
}

DirectoryWatcher::~DirectoryWatcher()
{
    stop();
}

// Returns an invalid descriptor on any failure. It leaves the watcher's own state alone; the watch
// takes effect only once adopted.
DirectoryWatcher::Descriptor DirectoryWatcher::openWatch(const QString& path, Events events)
{
    if (path.isEmpty())
        return {};
    // Non-blocking, because readEvents() reads until nothing is left; close-on-exec, so that
    // programs Kivra starts do not inherit it.
    Descriptor fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd.isValid())
        return {};
    const int raw = fd.release();
    const QByteArray encoded = QFile::encodeName(path);
    if (::access(encoded.constData(), R_OK | X_OK) != 0 ||
        ::inotify_add_watch(raw, encoded.constData(),
                            events == Events::AnyChange ? AnyChangeMask : NewEntriesMask) < 0) {
        ::close(raw);
        return {};
    }
    return Descriptor(raw);
}

bool DirectoryWatcher::watchWithPath(const QString& path, Callback callback)
{
    return adopt(openWatch(path, Events::AnyChange), path, std::move(callback));
}

bool DirectoryWatcher::watchEntriesWithPath(const QString& path, EntryCallback callback)
{
    return adopt(openWatch(path, Events::NewEntries), path, std::move(callback));
}

bool DirectoryWatcher::adopt(Descriptor descriptor, const QString& path, Callback callback)
{
    // The callback is stored only after start(), which clears both callbacks through stop(). A
    // failed start also leaves the previous watch ended.
    if (!start(std::move(descriptor), path))
        return false;
    m_callback = std::move(callback);
    return true;
}

bool DirectoryWatcher::adopt(Descriptor descriptor, const QString& path, EntryCallback callback)
{
    if (!start(std::move(descriptor), path))
        return false;
    m_entryCallback = std::move(callback);
    return true;
}

bool DirectoryWatcher::start(Descriptor descriptor, const QString& path)
{
    stop();
    if (!descriptor.isValid())
        return false;
    m_fd = descriptor.release();
    m_path = path;
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &DirectoryWatcher::readEvents);
    return true;
}

void DirectoryWatcher::stop()
{
    m_flush.stop();
    // The notifier goes before the descriptor is closed, so that it never watches a closed number,
    // which the system may hand out again.
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_callback = nullptr;
    m_entryCallback = nullptr;
    m_changed = false;
    m_pendingNames.clear();
    m_pendingSet.clear();
}

void DirectoryWatcher::readEvents()
{
    // Aligned for the event structs read out of it, and large enough for many events per read.
    alignas(struct inotify_event) char buffer[16384];
    bool folderGone = false;
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0) {
            // A read interrupted by a signal is tried again; any other error, usually EAGAIN on
            // the drained queue, ends the loop.
            if (length < 0 && errno == EINTR)
                continue;
            break;
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
            // Records vary in length: len counts the name with its padding. For "a.png" that is 16
            // bytes after a 16-byte header, so the next record starts 32 bytes on.
            offset += ssize_t(sizeof(struct inotify_event) + event->len);
            // inotify follows the folder itself, not its path, so after a move the events would
            // belong to another place than m_path.
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT))
                folderGone = true;
            if (event->mask & IN_Q_OVERFLOW)
                Log::warning(QStringLiteral("[autoupload] too many changes at once in %1; some were missed")
                                 .arg(m_path));
            m_changed = true;
            // Events about the folder itself carry no name. They still count as a change, set
            // above, but add no entry.
            if (!m_entryCallback || event->len == 0 || !(event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)))
                continue;
            const QString name = QFile::decodeName(event->name);
            // The set makes the duplicate check quick, while the list keeps the order of arrival.
            // A file written twice within one batch is handed on once.
            if (!m_pendingSet.contains(name)) {
                m_pendingSet.insert(name);
                m_pendingNames.append(name);
            }
        }
    }
    if (folderGone) {
        Log::warning(
            QStringLiteral("[autoupload] the watched folder %1 was removed or moved; no longer watching it")
                .arg(m_path));
        // What came before the folder went is still handed on.
        flush();
        stop();
        return;
    }
    // A running timer is not restarted, so a steady stream of changes cannot put off delivery for
    // ever.
    if (m_changed && !m_flush.isActive())
        m_flush.start();
}

void DirectoryWatcher::flush()
{
    m_flush.stop();
    // The pending state is taken out before any callback runs, so changes read later go into the
    // next batch.
    const bool changed = std::exchange(m_changed, false);
    const QStringList names = std::exchange(m_pendingNames, {});
    m_pendingSet.clear();
    // A callback may stop or destroy this watcher.
    QPointer<DirectoryWatcher> self(this);
    if (changed && m_callback) {
        // Called through a copy, because stop() inside the callback clears the member while it
        // would still be running.
        const Callback callback = m_callback;
        callback(this);
    }
    if (!m_entryCallback)
        return;
    const EntryCallback callback = m_entryCallback;
    for (const QString& name : names) {
        // Checked before each name: once a callback stops or destroys the watcher, the remaining
        // names are dropped.
        if (!self || !self->isWatching())
            return;
        callback(name);
    }
}
