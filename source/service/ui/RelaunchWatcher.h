#pragma once

#include <QString>

// A small shell process that waits for a process to end and then starts a
// program: how the application opens itself again after it quits. It runs
// detached, so it outlives this process, and is remembered by its process id
// so that it can be cancelled.
class RelaunchWatcher
{
public:
    // The one the environment switch uses.
    static RelaunchWatcher& shared();

    explicit RelaunchWatcher(QString shell = QStringLiteral("/bin/sh"));
    RelaunchWatcher(const RelaunchWatcher&) = delete;
    RelaunchWatcher& operator=(const RelaunchWatcher&) = delete;

    // Polls every 0.2 seconds while the process lives, then runs its first
    // argument ($0).
    static QString script(qint64 watchedPid);

    // Starts "<shell> -c <script> <program>", replacing (cancelling) one
    // started before, and returns once it runs the script (or after 2 s at
    // most), so that cancel() knows it. False when it could not start; error
    // then says why.
    bool start(qint64 watchedPid, const QString& program, QString* error = nullptr);
    // Stops the watcher when it is still the process this object started.
    void cancel();
    bool isStarted() const { return m_pid > 0; }
    qint64 pid() const { return m_pid; }

    QString shell() const { return m_shell; }
    void setShell(const QString& shell) { m_shell = shell; }

private:
    bool isOurProcess() const;

    QString m_shell;
    QString m_script;
    qint64 m_pid = 0;
};
