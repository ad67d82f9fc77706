/*
 * Collects the log files, packs them with an external zip process and hands the result to an
 * e-mail, an upload or the file manager. Both menu commands go through getLogFilesInZIP, which
 * returns before the archive exists and continues in a callback; an empty URL there means no
 * archive. The e-mail builders only assemble fields, and the compose functions pass them to the
 * desktop. The log text for reports takes a separate path that reads the files directly.
 */
#include "shell/VeskSupportManager.h"

#include "foundation/KivraConstants.h"
#include "foundation/UploadServices.h"
#include "foundation/VeskConstants.h"
#include "foundation/VeskPath.h"
#include "foundation/WindowServices.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/RollingFileSink.h"
#include "platform/StandardFolders.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/DesktopOpener.h"
#include "service/VSKAccount.h"
#include "service/VSKPlan.h"
#include "service/VeskAccountController.h"
#include "service/VeskSegmentClient.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>

#include <atomic>

namespace {
constexpr int kRollSeconds = 86400;
constexpr int kFilesKept = 7;
constexpr qsizetype kMaxAttachmentCharacters = 7000032;
// zip's exit code when some named files could not be read; the rest is zipped.
constexpr int kZipSomeFilesMissing = 18;
// Read when a zip process starts, so a new value applies to later archives and not to one already
// running.
std::atomic<int> zipTimeoutMs{60000};

// An empty stored value counts as unset, so clearing an address brings the default back.
QString settingOr(const QString& key, const QString& fallback)
{
    const QString value = UserDefaults::standard().stringForKey(key);
    return value.isEmpty() ? fallback : value;
}
} // namespace

VeskSupportManager& VeskSupportManager::sharedManager()
{
    static VeskSupportManager manager;
    return manager;
}

QString VeskSupportManager::logsDirectory()
{
    return StandardFolders::stateHome() + QStringLiteral("/Kivra/Logs");
}

void VeskSupportManager::initLogger()
{
    // A second call must not add another sink to the log.
    if (m_fileLogger)
        return;
    m_fileLogger = std::make_shared<RollingFileSink>(logsDirectory(), kRollSeconds, kFilesKept);
    Log::addSink(m_fileLogger);
}

QStringList VeskSupportManager::logFiles() const
{
    // Before initLogger has run there is no sink to ask, so the standard folder is listed; files
    // of earlier runs are found that way.
    return RollingFileSink::logFilesNewestFirst(m_fileLogger ? m_fileLogger->folder() : logsDirectory());
}

QString VeskSupportManager::get2LatestLogsFilesContent() const
{
    // Lines still held by the log have to reach the files before these are read.
    flush();
    const QStringList files = logFiles();
    QString text;
    // The list is newest first, so index 1 before 0 puts the text in order of time. With a single
    // file, index 1 is skipped and only the newest is used.
    for (int index : {1, 0}) {
        if (index >= files.size())
            continue;
        QFile file(files.at(index));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        if (bytes.isEmpty())
            continue;
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString decoded = decoder.decode(bytes);
        // A file that is not valid UTF-8 is left out whole; the other one is still used.
        if (decoder.hasError())
            continue;
        text += decoded;
    }
    // The cut falls on the oldest text: of 7,000,040 characters the first 8 are dropped. The size
    // counts UTF-16 units, not bytes.
    if (text.size() > kMaxAttachmentCharacters)
        text = text.right(kMaxAttachmentCharacters);
    return text;
}

void VeskSupportManager::flush() const
{
    Log::flush();
}

void VeskSupportManager::registerDefaults()
{
    UserDefaults::standard().registerDefaults({
        {SupportEmailAddressKey, DefaultSupportEmailAddress},
        {FeedbackEmailAddressKey, DefaultFeedbackEmailAddress},
    });
}

void VeskSupportManager::setZipTimeoutForTesting(int milliseconds)
{
    zipTimeoutMs = milliseconds;
}

void VeskSupportManager::getLogFilesInZIP(ArchiveCallback callback)
{
    if (!Dispatch::isMainThread()) {
        Dispatch::onMainThread(
            [this, callback = std::move(callback)]() mutable { getLogFilesInZIP(std::move(callback)); });
        return;
    }
    // Called once, whichever of the process's signals comes first.
    auto pending = std::make_shared<ArchiveCallback>(std::move(callback));
    // The callback is moved out and the shared slot cleared before the call, so a second finish,
    // even one made from inside the callback, finds nothing to run. All copies of this lambda
    // share the one slot.
    const auto finish = [pending](const QUrl& archive) {
        if (!*pending)
            return;
        const ArchiveCallback call = std::move(*pending);
        *pending = nullptr;
        call(archive);
    };

    flush();
    const QStringList files = logFiles();
    const QString zipProgram = QStandardPaths::findExecutable(QStringLiteral("zip"));
    if (files.isEmpty() || zipProgram.isEmpty()) {
        Log::error(files.isEmpty() ? QStringLiteral("[support] no log files to zip")
                                   : QStringLiteral("[support] the zip program is missing"));
        // Deferred, so that the caller sees the same order as with a real archive: this function
        // returns first, the callback follows.
        Dispatch::asyncMain([finish] { finish(QUrl()); });
        return;
    }
    const QUrl archive = VeskPath::temporaryArchiveURL();
    const QString archivePath = archive.toLocalFile();
    // zip adds to an archive that already exists, so entries of an earlier run would otherwise
    // stay in it.
    QFile::remove(archivePath);

    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(zipProgram);
    // -q silences the progress output and -j stores bare file names without their folders. The
    // archive path must come before the files.
    process->setArguments(QStringList{QStringLiteral("-q"), QStringLiteral("-j"), archivePath} + files);
    // A child of the process, so it is deleted along with it.
    auto* limit = new QTimer(process);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, process, [process] {
        Log::error(QStringLiteral("[support] zipping the logs ran over its time limit"));
        // Killing ends in the finished handler with a crash status, which removes the partial
        // archive and reports the empty URL; nothing more is needed here.
        process->kill();
    });
    QObject::connect(
        process, &QProcess::finished, process,
        [process, limit, finish, archive, archivePath](int code, QProcess::ExitStatus status) {
            limit->stop();
            // Exit 18 still counts when the archive is there: with one of seven logs unreadable,
            // the other six are worth sending. A normal exit without an archive file is a failure.
            const bool made = status == QProcess::NormalExit && (code == 0 || code == kZipSomeFilesMissing) &&
                              QFileInfo(archivePath).isFile();
            if (!made) {
                Log::error(QStringLiteral("[support] zipping the logs failed (exit %1)").arg(code));
                QFile::remove(archivePath);
            }
            finish(made ? archive : QUrl());
            process->deleteLater();
        });
    QObject::connect(
        process, &QProcess::errorOccurred, process, [process, limit, finish](QProcess::ProcessError error) {
            // Other errors, such as the crash reported after a kill, are followed by the finished
            // signal, which does the cleanup. A process that failed to start never sends that
            // signal, so this handler has to finish the job itself.
            if (error != QProcess::FailedToStart)
                return;
            limit->stop();
            Log::error(QStringLiteral("[support] zip did not start: %1").arg(process->errorString()));
            finish(QUrl());
            process->deleteLater();
        });
    // Started before the process, so that a start failing at once stops a running timer instead of
    // having one armed after it.
    limit->start(zipTimeoutMs.load());
    process->start();
}

void VeskSupportManager::sendAppLogsToKivra(const QObject* sender)
{
    // The sender may be gone when the archive is ready; only its class is used.
    const auto source = VeskSegmentEvent::Source::object(sender);
    getLogFilesInZIP([this, source](const QUrl& archive) {
        if (archive.isEmpty()) {
            // This tries the zip a second time and, if that fails too, reveals the newest log
            // file.
            showAppLogsInFinder(nullptr);
            return;
        }
        // The account is checked when the archive is ready, not when the command was given.
        if (!VeskAccountController::isProAccount()) {
            composeEmail(archive);
            return;
        }
        if (const auto analytics = VeskSegmentClient::sharedClient())
            analytics->trackEventForCurrentUser(KivraConstants::TrackLogsUploaded, source);
        UploadServices::shared().uploadFileAndThen(
            archive.toLocalFile(), [](bool ok, const QString& shareLink) {
                if (ok && !shareLink.isEmpty()) {
                    // The link is not a local file, so this e-mail names it in the body and has no
                    // attachment.
                    composeEmail(QUrl(shareLink));
                    return;
                }
                WindowServices::shared().notifyError(
                    QStringLiteral("Couldn't upload logs"),
                    QStringLiteral("Couldn't automatically upload app logs to Kivra. Please send manually."));
            });
    });
}

void VeskSupportManager::showAppLogsInFinder(const QObject* sender)
{
    Q_UNUSED(sender);
    getLogFilesInZIP([this](const QUrl& archive) {
        if (!archive.isEmpty()) {
            DesktopOpener::revealFile(archive.toLocalFile());
            return;
        }
        // Without an archive the log files themselves are shown.
        const QStringList files = logFiles();
        if (!files.isEmpty())
            DesktopOpener::revealFile(files.first());
    });
}

// The kind of URL decides the form: a local archive is written as a plain path and also attached,
// while a share link is written as an address with the attachment left empty. The account lines
// appear only for a valid account.
DesktopOpener::Email VeskSupportManager::supportEmail(const QUrl& url)
{
    const QString version = VeskConstants::applicationVersionString();
    QString body =
        QStringLiteral("\nNote from Kivra: We are adding the following logs to help diagnose any issues you "
                       "might be contacting us "
                       "about. Feel free to delete them if you feel they contain private information.");
    body += QStringLiteral("\n\nKivra ") + version;
    const auto account = VeskAccountController::sharedController().account();
    if (VeskAccountController::isValidAccount(account)) {
        const auto plan = account->plan();
        body += QStringLiteral("\n") + account->email();
        // An account without a plan is reported as free.
        body += QStringLiteral("\n") +
                (plan && plan->isPro() ? QStringLiteral("Pro Account") : QStringLiteral("Free Account")) +
                QStringLiteral("\n");
    }
    body += QStringLiteral("\n\nLogs: ") + (url.isLocalFile() ? url.toLocalFile() : url.toString());
    return {settingOr(SupportEmailAddressKey, DefaultSupportEmailAddress),
            QStringLiteral("Kivra Support Inquiry: ") + version, body,
            url.isLocalFile() ? url.toLocalFile() : QString()};
}

void VeskSupportManager::composeEmail(const QUrl& url)
{
    DesktopOpener::composeEmail(supportEmail(url));
}

DesktopOpener::Email VeskSupportManager::feedbackEmail()
{
    return {settingOr(FeedbackEmailAddressKey, DefaultFeedbackEmailAddress),
            QStringLiteral("Mac feedback: ") + VeskConstants::applicationVersionString(), QString(),
            QString()};
}

void VeskSupportManager::composeEmailForFeedback()
{
    DesktopOpener::composeEmail(feedbackEmail());
}
