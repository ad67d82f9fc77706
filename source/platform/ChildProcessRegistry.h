#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The child processes the application started (ffmpeg and the like), written to
// a file so that the next launch can end those an earlier run left behind. A
// leftover is ended only when its pid is in the file AND /proc still shows the
// same start time and command line for that pid: a process is never looked up
// by name, and a pid reused by some other process is left alone. Main thread.
class ChildProcessRegistry
{
public:
    struct Entry
    {
        qint64 pid = 0;
        // Field 22 of /proc/<pid>/stat: clock ticks after boot.
        quint64 startTime = 0;
        // /proc/<pid>/cmdline, its NUL separators kept.
        QByteArray commandLine;

        bool operator==(const Entry&) const = default;
    };

    // "child-processes.json" in the state folder ($XDG_STATE_HOME/Kivra).
    static QString defaultPath();
    explicit ChildProcessRegistry(QString path = defaultPath());

    // What /proc says of a running process; nothing when it is gone.
    static std::optional<Entry> entryForRunningProcess(qint64 pid);

    // Records a started child; false when it is already gone or the file could
    // not be written.
    bool record(qint64 pid);
    bool add(const Entry& entry);
    // Forgets a child that ended normally.
    void forget(qint64 pid);
    QList<Entry> entries() const;

    // Sends SIGTERM to every recorded process that is still the one recorded,
    // then empties the file. Answers the pids signalled.
    QList<qint64> terminateLeftovers();

private:
    bool write(const QList<Entry>& entries) const;
    QString m_path;
};
