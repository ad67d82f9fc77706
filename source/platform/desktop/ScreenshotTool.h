#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Pasteboard;
class QProcess;

// Runs the screen grabbing tool `kivra-screencapture` as a child process, one
// run at a time, and tells how it ended.
//
// The tool takes the arguments of the system screenshot tool it stands in for:
// "-R<x>,<y>,<w>,<h>" a rectangle (global, top-left origin), "-W" let the user
// pick a window, "-l<id>" a given window, "-i" the interactive selection,
// "-T<seconds>" a delay, "-t<format>" png or jpg, "-x" silent, "-c" to the
// clipboard, else a file path as last argument. It prints
// "captureRect = (x, y, w, h)" for what it captured and a reason on standard
// error when it fails (see ExitCode).
//
// On X11 a clipboard lives only as long as the process that owns it, so for
// "-c" the tool writes the image to the file named by the environment
// variable clipboardFileVariable (a private folder of ours, mode 0700); when the
// tool exits with Captured the runner puts that image on the pasteboard (which
// moves its change count) and removes the file. No image, no change. Without
// "-t" the file is a PNG made fast for the clipboard alone; with "-tjpg" or
// "-tpng" it is the file an upload of the image sends (see
// PasteboardItem::fromEncodedImage), so that the capture is encoded once.
//
// A capture that comes after a wait of ours (windows to go, a shortcut's
// delay) can start the tool ahead with warmUp(): with awaitArgumentsVariable
// set it connects to the display and sets up, then waits for its arguments on
// standard input (each ended by a NUL, then the end of input) and only grabs
// once they come. run() gives a warm tool its arguments instead of starting
// one; endWarm() ends one no capture came for. A warm tool never outlives
// warmLimitMs, nor Kivra (the end of its input without arguments ends it).
//
// On a Wayland session the tool only asks the desktop portal for the screen.
// A run of "-R<the whole desktop> -x -c" (with a "-t" format or not) starts
// no tool there: the runner asks the portal itself (asynchronously, within the
// run's time limit) and puts the PNG the portal wrote on the pasteboard as it
// is; its Result reads as the tool's would. Only a scaled desktop, whose picture is larger than the
// screens, goes on to the tool.
//
// While the tool runs, windows of ours marked with CaptureExclusion are left
// out of the screen it grabs.
//
// Each run ends exactly once: its completion is called one time on the main
// thread, whether the tool exited, crashed, could not start, ran past its time
// limit or was replaced by a newer run. The tool is only ever ended through the
// process the runner started (SIGTERM, then SIGKILL after a grace period), and
// its pid is recorded in the ChildProcessRegistry while it runs.
class ScreenshotTool : public QObject
{
    Q_OBJECT
public:
    enum ExitCode
    {
        Captured = 0,
        Cancelled = 1,     // the user pressed Escape in the selection
        BadArguments = 2,  // unknown flag, bad rectangle or format, nowhere to write
        CaptureFailed = 3, // no display, rectangle off every screen, a screen of zero size
        WriteFailed = 4,   // the image could not be written (full disk...); no partial file is left
    };

    static constexpr const char* clipboardFileVariable = "KIVRA_SCREENCAPTURE_CLIPBOARD_FILE";
    static constexpr const char* awaitArgumentsVariable = "KIVRA_SCREENCAPTURE_AWAIT_ARGUMENTS";
    // How long the tool itself waits for its arguments.
    static constexpr int awaitArgumentsLimitMs = 30000;
    // Title of the tool's selection window (tests wait for it).
    static constexpr const char* selectionWindowTitle = "Kivra Screen Capture";

    struct Result
    {
        enum Status
        {
            Exited,        // exitCode says how
            Crashed,       // killed by a signal
            TimedOut,      // ran past its time limit and was ended
            Replaced,      // ended because a newer run started
            FailedToStart, // the executable could not be run
        };
        Status status = Exited;
        int exitCode = -1;
        // Standard output and standard error, in one stream.
        QByteArray output;
        // Why it failed, for logs and notices; empty after a capture.
        QString errorText;
        // A clipboard image was handed over and put on the pasteboard.
        bool imageHandedOver = false;

        bool captured() const { return status == Exited && exitCode == Captured; }
    };
    using Completion = std::function<void(const Result&)>;

    explicit ScreenshotTool(QObject* parent = nullptr);
    ~ScreenshotTool() override;

    // The application's runner, made on first use (the application object owns it).
    static ScreenshotTool& shared();

    // Beside the running executable, else in the build tree's capture folder.
    static QString defaultExecutablePath();
    QString executablePath() const { return m_executablePath; }
    void setExecutablePath(const QString& path) { m_executablePath = path; }
    // The environment the tool runs in (default: ours).
    void setProcessEnvironment(const QProcessEnvironment& environment) { m_environment = environment; }
    // Where a handed-over image goes (default: the general pasteboard).
    void setPasteboard(Pasteboard* pasteboard);
    // Where running tools are recorded (default: the registry's own file).
    void setRegistryPath(const QString& path) { m_registryPath = path; }
    // Grace between SIGTERM and SIGKILL.
    void setKillGraceMs(int ms) { m_killGraceMs = ms; }

    // Starts the tool; a running one is ended first (its completion reports
    // Replaced). Returns at once; false when the run could not be set up (the
    // completion has then already been called with FailedToStart).
    bool run(const QStringList& arguments, int timeLimitMs, Completion completion);

    // Whether a run of "-R<rect> -x -c" starts no tool but asks the desktop
    // portal itself (see above): a tool warmed up for it goes unused.
    static bool asksPortalItself(const QRect& rect);

    // Starts a tool that waits for the arguments of the next run() (see above);
    // nothing when one is warm already or the tool cannot be run.
    void warmUp();
    // Ends the warm tool, if any; it reports nothing.
    void endWarm();
    // The warm tool's pid; 0 when none waits.
    qint64 warmPid() const;
    // How long a warm tool waits for its run before it is ended.
    void setWarmLimitMs(int ms) { m_warmLimitMs = ms; }

    bool isRunning() const;
    // 0 when none runs.
    qint64 runningPid() const;
    // Milliseconds since the running tool was started; -1 when none runs.
    qint64 msecsSinceStart() const;

    // Ends the running tool when it started less than withinMs ago, waits for it
    // to go (at most the grace period twice), then calls the completion on the
    // main thread (queued, also when nothing had to be ended).
    void endRecentlyStarted(int withinMs, std::function<void()> completion);

private:
    struct Run;
    bool runTool(const QStringList& arguments, int timeLimitMs, Completion completion);
    void askPortal(const QRect& rect, const QStringList& arguments, int timeLimitMs, Completion completion);
    // Puts a PNG or JPEG on the pasteboard; what went wrong in the result's errorText.
    void handOver(const QByteArray& bytes, bool asUploaded, Result* result) const;
    std::shared_ptr<Run> launch(const QStringList& arguments, bool awaitArguments, QString* error);
    void forgetWarm(const std::shared_ptr<Run>& run);
    void go(const std::shared_ptr<Run>& run, const QStringList& arguments, int timeLimitMs);
    void processFinished(const std::shared_ptr<Run>& run, int exitCode, bool crashed);
    void finish(const std::shared_ptr<Run>& run, Result result);
    void end(const std::shared_ptr<Run>& run, Result::Status why);
    QString handoverFolder() const;

    QString m_executablePath;
    QProcessEnvironment m_environment;
    QPointer<Pasteboard> m_pasteboard;
    QString m_registryPath;
    int m_killGraceMs = 2000;
    int m_warmLimitMs = 5000;
    std::shared_ptr<Run> m_current;
    std::shared_ptr<Run> m_warm;
    quint64 m_runCounter = 0;
};
