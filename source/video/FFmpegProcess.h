#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

// One run of ffmpeg (or another command-line tool) as a child process, from
// launch to exit on the calling thread: the argument list goes to the process
// as it is (no shell), standard input is the null device, standard output is
// the application's, and standard error is either read into memory while the
// process runs (so a full pipe never stops it) or the application's too. The
// child's pid is recorded in the ChildProcessRegistry, on the main thread,
// while it runs. Every wait is bounded: a process that outlives its time
// limit, or whose run is abandoned, is killed and counts as failed.
class FFmpegProcess
{
public:
    enum class StandardError
    {
        Read,
        Inherited
    };

    struct Outcome
    {
        bool started = false;
        // The exit status; -1 after a crash, a kill or a failed start.
        int exitStatus = -1;
        // What the process wrote to standard error (when it was read).
        QByteArray standardError;

        bool succeeded() const { return started && exitStatus == 0; }
    };

    struct Options
    {
        StandardError standardError = StandardError::Read;
        // Called right after the launch with whether the process is running.
        std::function<void(bool running)> launched;
        // Asked now and then while the process runs; true abandons the run.
        std::function<bool()> abandoned;
        std::chrono::milliseconds timeLimit = defaultTimeLimit();
    };

    FFmpegProcess() = delete;

    // Two hours: far beyond what any conversion of a recording takes.
    static std::chrono::milliseconds defaultTimeLimit() { return std::chrono::hours(2); }

    static Outcome run(const QString& program, const QStringList& arguments, const Options& options);
};
