/*
 * Packs files by running zip as a child process on the main thread's event loop. A request is
 * first moved to the main thread, then its items are checked and reduced to bare names relative to
 * one working folder, and then the process starts. Three endings compete: the process finishes, it
 * fails to start, or the timer runs out. They share one flag, so the first to arrive delivers the
 * result and the others do nothing.
 */
#include "upload/VeskArchive.h"

#include "foundation/VeskPath.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {
// Thirty minutes, that is 1,800,000 ms. It is atomic because the setter may run on another thread
// than the one that starts zip; a change applies to runs started afterwards.
std::atomic_int timeLimitMs{30 * 60 * 1000};

// Empty until a program is set, and empty means that zip is looked up on the search path at each
// run.
QString& zipProgram()
{
    static QString program;
    return program;
}

// Sends the result through the main thread's queue; without a completion the result is dropped.
void deliver(const std::function<void(QUrl)>& completion, const QUrl& archive)
{
    if (completion)
        Dispatch::asyncMain([completion, archive] { completion(archive); });
}
} // namespace

void VeskArchive::setTimeLimitMs(int milliseconds)
{
    timeLimitMs = milliseconds;
}

void VeskArchive::setZipProgram(const QString& program)
{
    zipProgram() = program;
}

void VeskArchive::archiveWithFiles(const QList<QUrl>& files, std::function<void(QUrl archive)> completion)
{
    // The process and its timer need a thread with a running event loop, so a call from elsewhere
    // repeats itself on the main thread with its own copies of the arguments.
    if (!Dispatch::isMainThread()) {
        Dispatch::asyncMain([files, completion] { archiveWithFiles(files, completion); });
        return;
    }
    if (files.isEmpty()) {
        if (completion)
            Dispatch::onMainThread([completion] { completion(QUrl()); });
        return;
    }
    const QFileInfo first(files.first().toLocalFile());
    const QString workingFolder = first.absolutePath();
    QStringList names;
    for (const QUrl& url : files) {
        const QFileInfo item(url.toLocalFile());
        // zip gets bare names, so an item from another folder would be looked up in the wrong
        // place: with /a/x.png first, /b/y.png would be sought as /a/y.png. A path ending in a
        // slash has an empty file name and is refused too. One bad item refuses the whole request.
        if (!url.isLocalFile() || item.absolutePath() != workingFolder || item.fileName().isEmpty()) {
            Log::error(QStringLiteral("[upload] %1 does not lie in %2; nothing is packed")
                           .arg(url.toString(), workingFolder));
            deliver(completion, QUrl());
            return;
        }
        names << item.fileName();
    }
    // A single folder /a/Photos becomes Photos.zip; a single file or several items get the general
    // archive name.
    const bool oneFolder = files.size() == 1 && first.isDir();
    const QUrl archive = oneFolder
                             ? VeskPath::temporaryFileURLWithName(first.fileName() + QStringLiteral(".zip"))
                             : VeskPath::temporaryArchiveURL();
    const QString archivePath = archive.toLocalFile();
    // zip adds to an archive that already exists, so a leftover with the same name would mix its
    // old entries into the new one.
    QFile::remove(archivePath);

    QString program = zipProgram();
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("zip"));
    if (program.isEmpty()) {
        Log::error(QStringLiteral("[upload] zip is not installed"));
        deliver(completion, QUrl());
        return;
    }

    // The process runs on the main thread's event loop without blocking it.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setWorkingDirectory(workingFolder);
    process->setProgram(program);
    // "--" ends the options, so a file whose name begins with "-" is packed
    // as a file.
    process->setArguments(QStringList{QStringLiteral("-q"), QStringLiteral("-y"), QStringLiteral("-r"),
                                      archivePath, QStringLiteral("--")} +
                          names);
    // With the null device on all three channels zip cannot wait for input, and no output piles up
    // that nobody reads.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Shared by the three handlers below. Each sets it before delivering, which keeps the
    // completion to one call.
    auto done = std::make_shared<bool>(false);
    auto* timer = new QTimer(process);
    timer->setSingleShot(true);
    // Killing the process makes it signal its end as well; the flag is already set by then, so
    // that later signal is ignored. The partial archive is removed because the caller gets an
    // empty address.
    QObject::connect(timer, &QTimer::timeout, process, [process, done, completion, archivePath] {
        if (*done)
            return;
        *done = true;
        Log::error(QStringLiteral("[upload] zip did not finish in time; ended"));
        process->kill();
        QFile::remove(archivePath);
        deliver(completion, QUrl());
        process->deleteLater();
    });
    // Only a normal exit with code 0 counts as success, so a zip warning with another code also
    // yields an empty address.
    QObject::connect(process, &QProcess::finished, process,
                     [process, done, completion, archive](int exitCode, QProcess::ExitStatus status) {
                         if (*done)
                             return;
                         *done = true;
                         const bool ok = status == QProcess::NormalExit && exitCode == 0;
                         if (!ok)
                             Log::error(QStringLiteral("[upload] zip ended with %1").arg(exitCode));
                         deliver(completion, ok ? archive : QUrl());
                         process->deleteLater();
                     });
    // After a failed start no finished signal follows, so the result must be delivered here. A
    // crash does bring that signal and is left to the handler above.
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, done, completion](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart || *done)
                             return;
                         *done = true;
                         Log::error(QStringLiteral("[upload] zip could not start"));
                         deliver(completion, QUrl());
                         process->deleteLater();
                     });
    // Started only after all handlers are connected, so that no early failure goes unnoticed.
    timer->start(timeLimitMs.load());
    process->start();
}
