#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <spdlog/sinks/base_sink.h>

#include <cstdio>
#include <mutex>

// A log file sink that starts a fresh file when it is made and again whenever the
// current file is older than the roll interval, keeps the newest files up to a
// count, and never limits a file's size. Files are named by the moment they were
// started, so their names sort oldest to newest.
class RollingFileSink final : public spdlog::sinks::base_sink<std::mutex>
{
public:
    RollingFileSink(QString folder, int rollIntervalSeconds = 86400, int filesKept = 7);
    ~RollingFileSink() override;

    QString folder() const { return m_folder; }
    QString currentFile() const;

    // The log files in a folder, newest first.
    static QStringList logFilesNewestFirst(const QString& folder);

    // Tests move the clock to see the sink roll.
    void setClockForTesting(std::function<QDateTime()> clock);

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    void openNewFile();
    void pruneOldFiles();
    QDateTime now() const;

    QString m_folder;
    int m_rollInterval;
    int m_filesKept;
    QString m_path;
    QDateTime m_openedAt;
    std::FILE* m_file = nullptr;
    std::function<QDateTime()> m_clock;
};
