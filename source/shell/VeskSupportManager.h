#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class RollingFileSink;

// Owns the application's log files: the rolling file sink of the log (a fresh
// file at every launch and every 24 hours, 7 files kept, no size limit) and the
// text of the newest logs that goes with error reports.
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

private:
    VeskSupportManager() = default;
    std::shared_ptr<RollingFileSink> m_fileLogger;
};
