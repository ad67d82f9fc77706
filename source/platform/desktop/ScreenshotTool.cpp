/*
 * Carries out one screen capture at a time and reports the outcome to the caller's completion.
 * run() either asks the desktop portal through askPortal() or goes to runTool(), which takes over
 * the tool waiting in m_warm or has launch() prepare a new one, then lets go() start it or send it
 * its arguments. When the process ends, processFinished() turns its exit into a Result, puts the
 * image on the pasteboard and passes on to finish(), which frees m_current before calling the
 * completion. Signal handlers share ownership of a Run, so a replaced tool still reports after a
 * newer run took m_current.
 */
#include "platform/desktop/ScreenshotTool.h"

#include "platform/ChildProcessRegistry.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/SessionKind.h"
#include "platform/StandardFolders.h"
#include "platform/desktop/CaptureExclusion.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/PasteboardItem.h"
#include "platform/desktop/PortalRequest.h"
#include "platform/desktop/PortalScreenshot.h"
#include "platform/desktop/ScreenGrabber.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

// The state of one capture. The handlers connected to the process or portal request hold it by
// shared pointer, while it points back with a QPointer, so there is no ownership cycle: deleting
// the sender releases the Run.
struct ScreenshotTool::Run
{
    QPointer<QProcess> process;
    // Instead of a process: the desktop portal's screenshot, asked by us.
    QPointer<PortalRequest> portal;
    // A child of the process, like warmLimit, so it goes away with it.
    QPointer<QTimer> timeLimit;
    // Started in go() or askPortal(), so the time a warm tool spent waiting is not counted.
    QElapsedTimer clock;
    Completion completion;
    QString handoverPath;
    // The tool was asked for the format of the upload ("-t"): its hand-over
    // is the file that is uploaded as it is.
    bool handoverAsUploaded = false;
    // Copied when the process starts, because QProcess::processId() is 0 again by the time
    // finished is emitted and the registry entry still has to be removed.
    qint64 pid = 0;
    int timeLimitMs = 0;
    // Once set, finish() does nothing more, which keeps the completion from being called twice.
    bool done = false;
    // Started ahead, waiting for its arguments; it reports nothing until it has them.
    bool warm = false;
    QPointer<QTimer> warmLimit;
    // Set when the runner itself ended the tool.
    std::optional<Result::Status> endedBecause;
    // Our windows that captures leave out stay hidden while the tool runs.
    std::unique_ptr<CaptureExclusion> exclusion;
};

namespace {

// The tool's reasons: its lines on standard error start with its name.
QString reasonsIn(const QByteArray& output)
{
    QStringList reasons;
    // Both output streams arrive merged, so lines are told apart by their prefix: "captureRect =
    // ..." is skipped, while two reason lines become "first; second".
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("kivra-screencapture:"))
            reasons.append(QString::fromUtf8(line.mid(int(qstrlen("kivra-screencapture:")))).trimmed());
    }
    return reasons.join(QStringLiteral("; "));
}

// The rectangle of "-R<x>,<y>,<w>,<h> -x -c" (with or without a format), a
// silent capture of a fixed rectangle to the clipboard and nothing else; none
// for every other run.
std::optional<QRect> plainClipboardRect(const QStringList& arguments)
{
    // Only x and y may be negative, as for a screen left of the primary one: "-R-1920,0,1920,1080"
    // matches, a negative width does not.
    static const QRegularExpression pattern(QStringLiteral("^-R(-?\\d+),(-?\\d+),(\\d+),(\\d+)$"));
    std::optional<QRect> rect;
    bool clipboard = false;
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("-c")) {
            clipboard = true;
        } else if (const QRegularExpressionMatch match = pattern.match(argument); match.hasMatch() && !rect) {
            // A second -R argument does not get here, since rect is already set; it falls through
            // to the last branch and the whole command line is refused.
            rect = QRect(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                         match.captured(4).toInt());
        } else if (argument != QLatin1String("-x") && !argument.startsWith(QLatin1String("-t"))) {
            // The upload's format (-t) changes nothing here: the portal's PNG
            // is handed over and encoded for the upload as any picture is.
            return std::nullopt;
        }
    }
    return clipboard ? rect : std::nullopt;
}

// lstat() looks at the link itself, so a symbolic link to a folder is refused. The mode must have
// no bit for group or others: 0700 & 077 is 0 and passes, 0755 & 077 is 055 and does not.
bool isPrivateFolder(const QString& path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// What the tool says its grab and its write took.
QString toolTimesIn(const QByteArray& output)
{
    // An array rather than a pointer, so that sizeof gives its length: 16 with the closing NUL,
    // hence the text is cut at 15.
    static constexpr char prefix[] = "captureTimes = ";
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith(prefix))
            return QString::fromUtf8(line.mid(int(sizeof prefix - 1))).trimmed();
    }
    return QStringLiteral("no times given");
}

} // namespace

// The environment is copied here; variables this process changes later do not reach the tool
// unless setProcessEnvironment() is called.
ScreenshotTool::ScreenshotTool(QObject* parent)
    : QObject(parent), m_executablePath(defaultExecutablePath()),
      m_environment(QProcessEnvironment::systemEnvironment()),
      m_registryPath(ChildProcessRegistry::defaultPath())
{
}

ScreenshotTool::~ScreenshotTool()
{
    // At quit a running tool is ended without reporting back: its callers are
    // going away too.
    for (const std::shared_ptr<Run>& run : {m_current, m_warm}) {
        // A portal request has no process to end; as a child of this object it is deleted with it.
        // The braced list holds copies of both pointers, so the Run stays valid even if a handler
        // resets m_warm during the wait below.
        if (!run || !run->process || run->process->state() == QProcess::NotRunning)
            continue;
        // Must come before the wait: waitForFinished() emits finished, whose handler would
        // otherwise reach the completion through finish().
        run->done = true;
        run->process->kill();
        // Bounded, so that a process that will not go holds up quitting for a second at most.
        run->process->waitForFinished(1000);
        ChildProcessRegistry(m_registryPath).forget(run->pid);
        QFile::remove(run->handoverPath);
    }
}

ScreenshotTool& ScreenshotTool::shared()
{
    // Becomes null when the application object deletes its child, so a later call does not return
    // a dangling reference.
    static QPointer<ScreenshotTool> instance;
    if (!instance)
        instance = new ScreenshotTool(QCoreApplication::instance());
    return *instance;
}

QString ScreenshotTool::defaultExecutablePath()
{
    const QString folder = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {folder + QStringLiteral("/kivra-screencapture"),
                                     folder + QStringLiteral("/capture/tool/kivra-screencapture")}) {
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
    // Returned even though nothing executable is there: launch() checks again and names this path
    // in its error.
    return folder + QStringLiteral("/kivra-screencapture");
}

QString ScreenshotTool::handoverFolder() const
{
    QString base = StandardFolders::runtimeDir();
    if (base.isEmpty())
        base = StandardFolders::privateTempDir();
    if (base.isEmpty())
        return {};
    const QString folder = base + QStringLiteral("/kivra/capture");
    // mkpath() also succeeds for a folder that already exists, whoever owns it and whatever its
    // mode, so both are checked next.
    if (!QDir().mkpath(folder))
        return {};
    // A folder just made under the usual umask 022 has mode 0755, fails this test and is set to
    // 0700 below.
    if (!isPrivateFolder(folder)) {
        struct stat info;
        // Tighten a folder of ours; refuse links and folders of others.
        if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::getuid() || ::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
            return {};
    }
    return folder;
}

// Kept as a QPointer: after null, or once the given pasteboard is destroyed, handOver() uses the
// general one.
void ScreenshotTool::setPasteboard(Pasteboard* pasteboard)
{
    m_pasteboard = pasteboard;
}

// A warm tool does not count, as it sits in m_warm and no capture has been asked of it yet.
bool ScreenshotTool::isRunning() const
{
    return m_current &&
           ((m_current->process && m_current->process->state() != QProcess::NotRunning) || m_current->portal);
}

// Also 0 during a portal request, although isRunning() is true then.
qint64 ScreenshotTool::runningPid() const
{
    return isRunning() && m_current->process ? m_current->process->processId() : 0;
}

qint64 ScreenshotTool::msecsSinceStart() const
{
    return isRunning() ? m_current->clock.elapsed() : -1;
}

bool ScreenshotTool::run(const QStringList& arguments, int timeLimitMs, Completion completion)
{
    // A tool is only told to stop here. Its completion follows when the process has gone, by which
    // time m_current already belongs to the new run.
    if (m_current)
        end(m_current, Result::Replaced);
    if (const std::optional<QRect> rect = plainClipboardRect(arguments); rect && asksPortalItself(*rect)) {
        endWarm();
        askPortal(*rect, arguments, timeLimitMs, std::move(completion));
        return true;
    }
    return runTool(arguments, timeLimitMs, std::move(completion));
}

// The match must be exact: with two 1920x1080 screens side by side, (0, 0, 3840, 1080) goes to the
// portal, while the rectangle of one screen goes to the tool.
bool ScreenshotTool::asksPortalItself(const QRect& rect)
{
    // On a Wayland session the tool would only ask the desktop portal for the
    // screen; for the whole desktop nothing needs its process.
    return SessionKind::isWayland() && rect == ScreenGrabber::desktopGeometry();
}

void ScreenshotTool::askPortal(const QRect& rect, const QStringList& arguments, int timeLimitMs,
                               Completion completion)
{
    Log::info(QStringLiteral("[screenshot] The whole desktop, asked of the desktop portal without the screen "
                             "capture tool"));
    auto run = std::make_shared<Run>();
    run->completion = std::move(completion);
    run->timeLimitMs = timeLimitMs;
    run->clock.start();
    run->exclusion = std::make_unique<CaptureExclusion>();
    m_current = run;
    // Zero or less means no limit for the caller, but the portal request still gets a default one.
    const int limitMs = timeLimitMs > 0 ? timeLimitMs : PortalScreenshot::timeoutMs;
    run->portal = new PortalRequest(QLatin1String(PortalScreenshot::interface), QStringLiteral("Screenshot"),
                                    {QString()}, PortalScreenshot::options(false), limitMs, this);
    connect(run->portal, &PortalRequest::finished, this,
            [this, run, rect, arguments](const PortalRequest::Answer& answer) {
                // Deleted later rather than now, because this handler runs inside the request's
                // own signal.
                if (run->portal)
                    run->portal->deleteLater();
                // The run was already reported by end(), so a late answer must not touch the
                // clipboard.
                if (run->done)
                    return;
                Result result;
                QSize size;
                const QByteArray png = PortalScreenshot::takePicture(answer, &size, &result.errorText);
                // For example a 1920x1080 desktop scaled by 1.5 comes back as 2880x1620.
                if (!png.isEmpty() && size != rect.size()) {
                    // A scaled desktop: the picture is larger than the screens
                    // Qt knows, and the tool maps it back to their size.
                    Log::info(QStringLiteral("[screenshot] The desktop's picture is %1x%2 for a desktop of "
                                             "%3x%4; the screen capture tool scales it")
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(rect.width())
                                  .arg(rect.height()));
                    // This run is closed by hand instead of through finish(), so the caller hears
                    // nothing yet; its completion moves on to the tool's run, which makes the one
                    // report.
                    Completion completion = std::move(run->completion);
                    run->done = true;
                    run->exclusion.reset();
                    m_current.reset();
                    // The tool gets what is left of the caller's time: of 10000 ms with 3200 used,
                    // 6800. The floor is 1, because go() takes 0 as no limit at all, which is also
                    // why a run without a limit passes 0 on.
                    const int left = run->timeLimitMs > 0
                                         ? int(qMax<qint64>(1, run->timeLimitMs - run->clock.elapsed()))
                                         : 0;
                    runTool(arguments, left, std::move(completion));
                    return;
                }
                // The status stays at its default, Exited, so captured() depends on this code
                // alone, as for a tool that ran.
                result.exitCode = png.isEmpty() ? CaptureFailed : Captured;
                if (!png.isEmpty()) {
                    // The portal's PNG goes on the clipboard as it is.
                    result.output = QStringLiteral("captureRect = (%1, %2, %3, %4)\n")
                                        .arg(rect.x())
                                        .arg(rect.y())
                                        .arg(rect.width())
                                        .arg(rect.height())
                                        .toUtf8();
                    handOver(png, false, &result);
                }
                finish(run, result);
            });
    // Started after connecting, so that an early answer is not missed.
    run->portal->start();
}

// Does not touch status or exitCode: when the image cannot be read or written to the pasteboard,
// the run still counts as captured(), so callers who need the clipboard must look at
// imageHandedOver.
void ScreenshotTool::handOver(const QByteArray& bytes, bool asUploaded, Result* result) const
{
    const PasteboardItem item = PasteboardItem::fromEncodedImage(bytes, asUploaded);
    Pasteboard* pasteboard = m_pasteboard ? m_pasteboard.data() : Pasteboard::general();
    if (!item.hasImage()) {
        result->errorText = QStringLiteral("the captured image could not be read");
    } else if (pasteboard) {
        result->imageHandedOver = pasteboard->writeItems({item});
        if (!result->imageHandedOver)
            result->errorText = QStringLiteral("the captured image could not be put on the clipboard: %1")
                                    .arg(pasteboard->errorString());
    }
}

bool ScreenshotTool::runTool(const QStringList& arguments, int timeLimitMs, Completion completion)
{
    std::shared_ptr<Run> run;
    // A warm tool that is still starting is taken too. Emptying m_warm makes room for the next
    // warmUp() and turns the old warm limit's handler into a no-op.
    if (m_warm && m_warm->process && m_warm->process->state() != QProcess::NotRunning)
        run = std::exchange(m_warm, {});
    else
        endWarm();
    QString error;
    if (!run)
        run = launch(arguments, false, &error);
    if (!run) {
        // A Run without a process carries the completion, so that a failed launch is logged and
        // reported by finish() like other failures.
        run = std::make_shared<Run>();
        run->completion = std::move(completion);
        m_current = run;
        Result result;
        result.status = Result::FailedToStart;
        result.errorText = error;
        finish(run, result);
        return false;
    }
    run->completion = std::move(completion);
    // Set before go(), because QProcess may report a failed start from within start(), and
    // finish() must then find this run as the current one.
    m_current = run;
    go(run, arguments, timeLimitMs);
    // False only for a failure that was reported before go() returned; a later one comes through
    // the completion alone.
    return !run->done;
}

void ScreenshotTool::warmUp()
{
    if (m_warm)
        return;
    QString error;
    const std::shared_ptr<Run> run = launch({}, true, &error);
    if (!run) {
        Log::info(QStringLiteral("[screenshot] The screen capture tool is not started ahead: %1").arg(error));
        return;
    }
    // Stored before the process starts, so that forgetWarm() can clear it if the start fails.
    m_warm = run;
    run->warmLimit = new QTimer(run->process);
    run->warmLimit->setSingleShot(true);
    connect(run->warmLimit, &QTimer::timeout, this, [this, run] {
        // The run has meanwhile been given to a capture or ended.
        if (m_warm != run)
            return;
        Log::info(QStringLiteral("[screenshot] No capture came for the screen capture tool started ahead"));
        endWarm();
    });
    run->warmLimit->start(m_warmLimitMs);
    // No arguments on the command line: they follow on standard input from go().
    run->process->start(m_executablePath, {});
}

// The run keeps its warm mark, so when the process ends its handler goes to forgetWarm(), which
// removes the file and the process without calling a completion.
void ScreenshotTool::endWarm()
{
    const std::shared_ptr<Run> run = std::exchange(m_warm, {});
    if (!run || run->done)
        return;
    if (run->warmLimit)
        run->warmLimit->stop();
    if (!run->process || run->process->state() == QProcess::NotRunning)
        return;
    // It only waits for its arguments: nothing to leave halfway.
    run->process->terminate();
    // The process may be gone and deleted before the grace period is over; the guarded pointer is
    // null then.
    QPointer<QProcess> process = run->process;
    QTimer::singleShot(m_killGraceMs, this, [process] {
        if (process && process->state() != QProcess::NotRunning)
            process->kill();
    });
}

qint64 ScreenshotTool::warmPid() const
{
    return m_warm && m_warm->process && m_warm->process->state() != QProcess::NotRunning
               ? m_warm->process->processId()
               : 0;
}

// Prepares a run and connects its signals but does not start the process; go() or warmUp() does
// that. Returns null with the reason in error when there is no executable or no folder for the
// image.
std::shared_ptr<ScreenshotTool::Run> ScreenshotTool::launch(const QStringList& arguments, bool awaitArguments,
                                                            QString* error)
{
    if (!QFileInfo(m_executablePath).isExecutable()) {
        *error = QStringLiteral("the screen capture tool is missing: %1").arg(m_executablePath);
        return {};
    }
    auto run = std::make_shared<Run>();
    run->warm = awaitArguments;
    // Every run gets a hand-over file name; the tool only uses it for "-c".
    QProcessEnvironment environment = m_environment;
    // Inherited values must go: a leftover await variable would make an ordinary tool wait for
    // arguments, and a leftover file name would send the image elsewhere.
    environment.remove(QString::fromLatin1(clipboardFileVariable));
    environment.remove(QString::fromLatin1(awaitArgumentsVariable));
    if (awaitArguments)
        environment.insert(QString::fromLatin1(awaitArgumentsVariable), QStringLiteral("1"));
    // The tool grabs the X11 screen, whatever platform this process draws on.
    if (environment.contains(QStringLiteral("DISPLAY")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const QString folder = handoverFolder();
    if (!folder.isEmpty()) {
        // For example capture-4321-7.png: the process id separates two running applications, the
        // counter separates the runs of this object, so a replaced tool that is still writing does
        // not touch its successor's file.
        run->handoverPath = QStringLiteral("%1/capture-%2-%3.png")
                                .arg(folder)
                                .arg(QCoreApplication::applicationPid())
                                .arg(++m_runCounter);
        // A file left by an earlier process with the same id could otherwise pass for this run's
        // image.
        QFile::remove(run->handoverPath);
        environment.insert(QString::fromLatin1(clipboardFileVariable), run->handoverPath);
    } else if (awaitArguments || arguments.contains(QStringLiteral("-c"))) {
        *error = QStringLiteral("no private folder to receive the captured image");
        // A capture to a file can do without the folder. A warm tool cannot, since it is not known
        // yet whether its arguments will contain "-c".
        return {};
    }

    auto* process = new QProcess(this);
    run->process = process;
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::MergedChannels);
    // A warm tool reads its arguments from us.
    if (!awaitArguments)
        process->setStandardInputFile(QProcess::nullDevice());

    connect(process, &QProcess::started, this, [this, run] {
        run->pid = run->process->processId();
        ChildProcessRegistry(m_registryPath).record(run->pid);
    });
    // QProcess emits no finished signal after a failed start, so that case is closed here. A crash
    // does emit it and is left to the handler below, or it would be handled twice.
    connect(process, &QProcess::errorOccurred, this, [this, run](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        if (run->warm) {
            forgetWarm(run);
            return;
        }
        Result result;
        result.status = Result::FailedToStart;
        result.errorText =
            QStringLiteral("the screen capture tool could not start: %1").arg(run->process->errorString());
        finish(run, result);
    });
    connect(process, &QProcess::finished, this, [this, run](int exitCode, QProcess::ExitStatus exitStatus) {
        ChildProcessRegistry(m_registryPath).forget(run->pid);
        // Still marked warm, so it ended before a capture was given to it and there is nobody to
        // tell.
        if (run->warm) {
            forgetWarm(run);
            return;
        }
        processFinished(run, exitCode, exitStatus == QProcess::CrashExit);
    });
    return run;
}

void ScreenshotTool::forgetWarm(const std::shared_ptr<Run>& run)
{
    // After endWarm() a newer tool may already be waiting in m_warm; that one must stay.
    if (m_warm == run)
        m_warm.reset();
    run->done = true;
    QFile::remove(run->handoverPath);
    if (run->process)
        run->process->deleteLater();
}

void ScreenshotTool::go(const std::shared_ptr<Run>& run, const QStringList& arguments, int timeLimitMs)
{
    run->timeLimitMs = timeLimitMs;
    if (timeLimitMs > 0) {
        run->timeLimit = new QTimer(run->process);
        run->timeLimit->setSingleShot(true);
        connect(run->timeLimit, &QTimer::timeout, this, [this, run] {
            Log::warning(QStringLiteral("[screenshot] The screen capture tool ran past %1 ms; ending it")
                             .arg(run->timeLimitMs));
            end(run, Result::TimedOut);
        });
        run->timeLimit->start(timeLimitMs);
    }
    // Taken before the tool is started or given its arguments, so that it is in force when the
    // tool grabs the screen.
    run->exclusion = std::make_unique<CaptureExclusion>();
    run->handoverAsUploaded = std::any_of(arguments.cbegin(), arguments.cend(), [](const QString& argument) {
        return argument.startsWith(QLatin1String("-t"));
    });
    run->clock.start();
    if (!run->warm) {
        run->process->start(m_executablePath, arguments);
        return;
    }
    // From here on the end of the process is reported through processFinished() instead of being
    // dropped by forgetWarm().
    run->warm = false;
    if (run->warmLimit)
        run->warmLimit->stop();
    // "-x" and "-c" become -x, NUL, -c, NUL. An argument cannot contain a NUL itself, so a path
    // with spaces or line breaks arrives whole.
    QByteArray given;
    for (const QString& argument : arguments)
        given.append(argument.toUtf8()).append('\0');
    run->process->write(given);
    // The end of input tells the tool that its arguments are complete; QProcess closes the channel
    // once the pending bytes are written.
    run->process->closeWriteChannel();
}

void ScreenshotTool::processFinished(const std::shared_ptr<Run>& run, int exitCode, bool crashed)
{
    Result result;
    result.output = run->process->readAll();
    result.exitCode = exitCode;
    // The runner's own reason comes first: a tool stopped by SIGTERM would otherwise look like a
    // crash or a failure of its own.
    if (run->endedBecause)
        result.status = *run->endedBecause;
    else
        result.status = crashed ? Result::Crashed : Result::Exited;
    switch (result.status) {
    case Result::Exited:
        if (exitCode != Captured) {
            result.errorText = reasonsIn(result.output);
            if (result.errorText.isEmpty())
                result.errorText = QStringLiteral("the screen capture tool ended with code %1").arg(exitCode);
        }
        break;
    case Result::Crashed:
        result.errorText = QStringLiteral("the screen capture tool crashed");
        break;
    case Result::TimedOut:
        // Divided as a floating-point number, so a limit of 2500 ms reads 2.5 s.
        result.errorText = QStringLiteral("the screen capture tool did not finish within %1 s")
                               .arg(run->timeLimitMs / 1000.0);
        break;
    case Result::Replaced:
        result.errorText = QStringLiteral("the screen capture was replaced by a newer one");
        break;
    case Result::FailedToStart:
        break;
    }
    if (!run->handoverPath.isEmpty()) {
        const QFileInfo handed(run->handoverPath);
        // A run that was replaced or timed out is not captured() even if the tool still managed to
        // exit with 0, so its late image does not overwrite the clipboard.
        if (result.captured() && handed.isFile() && !handed.isSymLink()) {
            // The tool's file goes on the clipboard as it is; the picture is
            // decoded from it only when someone asks for it.
            const qint64 ended = run->clock.elapsed();
            QFile handedFile(run->handoverPath);
            // A file that cannot be opened gives empty bytes, which handOver() reports as an
            // unreadable image.
            handOver(handedFile.open(QIODevice::ReadOnly) ? handedFile.readAll() : QByteArray(),
                     run->handoverAsUploaded, &result);
            Log::info(
                QStringLiteral("[screenshot] the tool ended %1 ms after it was asked (%2); its %3 kB on "
                               "the clipboard %4 ms later")
                    .arg(ended)
                    .arg(toolTimesIn(result.output))
                    .arg(handed.size() / 1024)
                    .arg(run->clock.elapsed() - ended));
        }
        // Removed however the run ended, but only after its bytes have been read above.
        QFile::remove(run->handoverPath);
    }
    finish(run, result);
}

// Ends a run early. A portal request is reported at once, while a process is only signalled here
// and reported by processFinished() when it has gone.
void ScreenshotTool::end(const std::shared_ptr<Run>& run, Result::Status why)
{
    if (!run->done && run->portal) {
        // Our own question to the portal: its answer is not waited for.
        Result result;
        result.status = why;
        result.errorText = QStringLiteral("the screen capture was replaced by a newer one");
        finish(run, result);
        return;
    }
    if (run->done || !run->process || run->process->state() == QProcess::NotRunning)
        return;
    // The first reason stays: a tool that timed out and is replaced during its grace period still
    // reports TimedOut.
    if (!run->endedBecause)
        run->endedBecause = why;
    run->process->terminate();
    QPointer<QProcess> process = run->process;
    QTimer::singleShot(m_killGraceMs, this, [process] {
        if (process && process->state() != QProcess::NotRunning)
            process->kill();
    });
}

// Closes a run and calls its completion. That call comes last, when m_current and the window
// exclusion are released, so a completion can start the next capture itself.
void ScreenshotTool::finish(const std::shared_ptr<Run>& run, Result result)
{
    if (run->done)
        return;
    run->done = true;
    run->exclusion.reset();
    if (run->timeLimit)
        run->timeLimit->stop();
    // A replaced tool finishes after its successor took over m_current, which must then be left
    // alone.
    if (m_current == run)
        m_current.reset();
    // This may be running inside a signal of the process, so it cannot be deleted directly.
    if (run->process)
        run->process->deleteLater();
    if (run->portal)
        run->portal->deleteLater();
    if (!result.captured() && result.status != Result::Replaced)
        Log::info(QStringLiteral("[screenshot] No capture: %1").arg(result.errorText));
    if (run->completion)
        run->completion(result);
}

void ScreenshotTool::endRecentlyStarted(int withinMs, std::function<void()> completion)
{
    // The function below is copied into two connections; the shared flag lets whichever fires
    // first make the call and silences the other.
    auto called = std::make_shared<bool>(false);
    auto once = [called, completion = std::move(completion)] {
        if (*called)
            return;
        *called = true;
        if (completion)
            completion();
    };
    // With withinMs at 1000, a run started 1200 ms ago is left alone and the completion is merely
    // queued.
    if (!isRunning() || m_current->clock.elapsed() >= withinMs) {
        Dispatch::asyncMain(once);
        return;
    }
    // A copy, so that the Run outlives the reset of m_current in finish().
    const std::shared_ptr<Run> run = m_current;
    if (run->portal) {
        Log::info(QStringLiteral("[screenshot] Dropping the screenshot asked of the desktop portal %1 ms ago")
                      .arg(run->clock.elapsed()));
        end(run, Result::Replaced);
        Dispatch::asyncMain(once);
        return;
    }
    Log::info(QStringLiteral("[screenshot] Ending the screen capture tool started %1 ms ago (pid %2)")
                  .arg(run->clock.elapsed())
                  .arg(run->pid));
    // Connected after the handler from launch(), so the run has been reported before this
    // completion is queued.
    connect(run->process, &QProcess::finished, this, [once] { Dispatch::asyncMain(once); });
    // The fallback if finished does not come: with the default grace of 2000 ms it fires after
    // 4500 ms, well past the SIGKILL that end() schedules.
    QTimer::singleShot(2 * m_killGraceMs + 500, this, [once] { Dispatch::asyncMain(once); });
    end(run, Result::Replaced);
}
