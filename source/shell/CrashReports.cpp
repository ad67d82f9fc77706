/*
 * Detects that the previous run ended without quitting by a file that stays on disk while a run
 * lasts, and hands a report of it to the report service. begin() has to come first: it looks for
 * the old marker before writing its own, and the answer it keeps decides whether
 * sendReportOfPreviousSession() sends anything. end() deletes the marker so that the next begin()
 * finds none.
 */
#include "shell/CrashReports.h"

#include "platform/Log.h"
#include "platform/StandardFolders.h"
#include "service/VSKAccount.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString CrashReports::defaultMarkerPath()
{
    return QDir(StandardFolders::stateHome()).filePath(QStringLiteral("Kivra/running"));
}

CrashReports::CrashReports(QString markerPath) : m_markerPath(std::move(markerPath)) {}

void CrashReports::begin()
{
    // A second pass would find this run's own marker and take it for a crash.
    if (m_begun)
        return;
    m_begun = true;
    m_crashed = QFileInfo::exists(m_markerPath);
    // QSaveFile does not create missing folders, and on a first run the folder may not exist yet.
    QDir().mkpath(QFileInfo(m_markerPath).absolutePath());
    QSaveFile marker(m_markerPath);
    if (marker.open(QIODevice::WriteOnly)) {
        // Only the file's existence is tested in begin(); the time inside is not read back there.
        marker.write(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8());
        marker.commit();
    }
}

void CrashReports::end()
{
    // Without a begin() the file on disk may still be the previous run's, so it is left for a
    // later begin() to find.
    if (m_begun)
        QFile::remove(m_markerPath);
}

QList<ReportServiceClient::Attachment>
CrashReports::attachments(const std::shared_ptr<VSKAccount>& lastUsedAccount, const QString& outputLog)
{
    QList<ReportServiceClient::Attachment> result;
    if (lastUsedAccount) {
        const QString details = QStringLiteral("Email: %1").arg(lastUsedAccount->email()) +
                                QStringLiteral("\r\n") +
                                QStringLiteral("UID: %1").arg(lastUsedAccount->uid());
        result.append({QStringLiteral("userDetails.log"), QStringLiteral("text/plain"), details});
    }
    result.append({QStringLiteral("output.log"), QStringLiteral("text/plain"), outputLog});
    return result;
}

bool CrashReports::sendReportOfPreviousSession(const std::shared_ptr<VSKAccount>& lastUsedAccount,
                                               const QString& outputLog) const
{
    // False until begin() has run. Sending does not clear the flag, so each further call after a
    // crash hands over another report.
    if (!m_crashed)
        return false;
    AnalyticsReporter::ErrorReport report{QString::fromLatin1(Domain), 1,
                                          QStringLiteral("The previous session ended without quitting")};
    ReportServiceClient::shared().trackError(report, {}, attachments(lastUsedAccount, outputLog));
    Log::info(QStringLiteral("[crash] report of the previous session handed to the report service"));
    return true;
}
