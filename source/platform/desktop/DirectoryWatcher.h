#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QSocketNotifier;

// Watches the direct entries of one folder through inotify and reports on the
// main thread. Events are read as they come and handed on together about
// 0.1 s after the first of a burst, so a busy folder costs one call per burst.
//
// Two ways to listen:
// - any change of the folder's entries (created, deleted, moved in or out,
//   written and closed, attributes changed): one call per burst;
// - new or finished entries (written and closed, or moved into the folder):
//   one call per entry name, in the order the entries first changed.
// A folder that is deleted or moved away while watched ends the watch with a
// log line; nothing is called afterwards.
//
// Opening the watch touches the file system, so it may run on any thread
// (openWatch); the watcher itself lives on the main thread and takes the open
// descriptor over (adopt). Destroying a watcher stops it.
class DirectoryWatcher final : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(DirectoryWatcher* watcher)>;
    using EntryCallback = std::function<void(const QString& name)>;
    enum class Events
    {
        AnyChange,
        NewEntries
    };

    // An inotify descriptor watching one folder; closed when released unless
    // a watcher has taken it over.
    class Descriptor
    {
    public:
        Descriptor() = default;
        explicit Descriptor(int fd) : m_fd(fd) {}
        ~Descriptor();
        Descriptor(Descriptor&& other) noexcept : m_fd(other.release()) {}
        Descriptor& operator=(Descriptor&& other) noexcept;
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        bool isValid() const { return m_fd >= 0; }
        int release();

    private:
        int m_fd = -1;
    };

    explicit DirectoryWatcher(QObject* parent = nullptr);
    // Starts at once on the path; whether that worked is not reported.
    DirectoryWatcher(const QString& path, Callback callback, QObject* parent = nullptr);
    ~DirectoryWatcher() override;

    // Opens a watch of the folder for these events; invalid when the folder
    // cannot be opened (missing, not a folder, not readable). Any thread.
    static Descriptor openWatch(const QString& path, Events events);

    // Start watching (main thread); false when the folder cannot be opened.
    bool watchWithPath(const QString& path, Callback callback);
    bool watchEntriesWithPath(const QString& path, EntryCallback callback);
    // Takes over a descriptor from openWatch for that path; false for an
    // invalid one.
    bool adopt(Descriptor descriptor, const QString& path, Callback callback);
    bool adopt(Descriptor descriptor, const QString& path, EntryCallback callback);
    // Stops watching; harmless when not watching.
    void stop();

    bool isWatching() const { return m_fd >= 0; }
    QString path() const { return m_path; }

    // How long events are gathered before they are handed on (default 100 ms).
    void setCoalescingMs(int milliseconds) { m_flush.setInterval(milliseconds); }

private:
    bool start(Descriptor descriptor, const QString& path);
    void readEvents();
    void flush();

    int m_fd = -1;
    QString m_path;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_flush;
    Callback m_callback;
    EntryCallback m_entryCallback;
    bool m_changed = false;
    QStringList m_pendingNames;
    QSet<QString> m_pendingSet;
};
