#pragma once

#include "platform/desktop/DesktopOpener.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QObject;

class RollingFileSink;

// Owns the application's log files: the rolling file sink of the log (a fresh
// file at every launch and every 24 hours, 7 files kept, no size limit), the
// text of the newest logs that goes with error reports, and sending the logs to
// support: zipped, then uploaded (paid accounts) or attached to a support
// e-mail (free accounts). The log and e-mail operations run on the main
// thread; the zipping runs in a "zip" child process, never waited for.
class VeskSupportManager
{
public:
    static VeskSupportManager& sharedManager();

    // The folder of the log files: $XDG_STATE_HOME/Kivra/Logs.
    static QString logsDirectory();

    // Makes the file sink (once) and adds it to the log.
    void initLogger();
    std::shared_ptr<RollingFileSink> fileLogger() const { return m_fileLogger; }

    // Log files, newest first.
    QStringList logFiles() const;
    // The second newest log file followed by the newest, as far as they exist and
    // can be read; only the last 7,000,032 characters when longer.
    QString get2LatestLogsFilesContent() const;

    // Writes what the log holds to disk (at quit and before a report).
    void flush() const;

    // Settings holding the support and the feedback address, registered by
    // registerDefaults() with the addresses below.
    static inline const QString SupportEmailAddressKey = QStringLiteral("supportEmailAddress");
    static inline const QString FeedbackEmailAddressKey = QStringLiteral("feedbackEmailAddress");
    static inline const QString DefaultSupportEmailAddress = QStringLiteral("support@kivra.example");
    static inline const QString DefaultFeedbackEmailAddress = QStringLiteral("feedback@kivra.example");
    static void registerDefaults();

    // Zips the log files, newest first, into VeskPath::temporaryArchiveURL()
    // and calls back on the main thread with the archive's file URL, or an
    // empty URL when there were no logs or "zip" failed or ran over its time
    // limit. The callback is called exactly once.
    using ArchiveCallback = std::function<void(const QUrl& archive)>;
    void getLogFilesInZIP(ArchiveCallback callback);
    static void setZipTimeoutForTesting(int milliseconds);

    // The menu command: zips the logs; no archive falls back to
    // showAppLogsInFinder; a paid account records "app_logs_uploaded" with the
    // sender as event source and uploads the archive through
    // ApplicationServices::uploadFileAndThen, then composes the support e-mail
    // with the share link (or shows "Couldn't upload logs" when the upload
    // failed); a free account composes the support e-mail with the archive.
    void sendAppLogsToKivra(const QObject* sender);
    // Zips the logs and reveals the archive in the file manager; when no
    // archive was made, the newest log file; nothing without logs.
    void showAppLogsInFinder(const QObject* sender);

    // The support e-mail: to the support address with the support subject and
    // body, the given address written after "Logs: "; a local file rides
    // along as the e-mail's attachment.
    static void composeEmail(const QUrl& url);
    static DesktopOpener::Email supportEmail(const QUrl& url);
    // The feedback e-mail: the feedback address and subject, no body.
    static void composeEmailForFeedback();
    static DesktopOpener::Email feedbackEmail();

private:
    VeskSupportManager() = default;
    std::shared_ptr<RollingFileSink> m_fileLogger;
};
