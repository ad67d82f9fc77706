/*
 * Writes formatted log lines to a time-stamped file and moves on to a new one when the roll
 * interval has passed. spdlog's base sink holds mutex_ when it calls sink_it_() and flush_(), so
 * these and the private helpers must not lock it again; the constructor, destructor, currentFile()
 * and setClockForTesting() take it themselves.
 */
#include "platform/RollingFileSink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {
const QString kPrefix = QStringLiteral("kivra-");
const QString kSuffix = QStringLiteral(".log");
} // namespace

// At least one file is kept, because openNewFile() prunes right after opening and would otherwise
// delete the file it just made.
RollingFileSink::RollingFileSink(QString folder, int rollIntervalSeconds, int filesKept)
    : m_folder(std::move(folder)), m_rollInterval(rollIntervalSeconds), m_filesKept(std::max(1, filesKept))
{
    QDir().mkpath(m_folder);
    std::lock_guard<std::mutex> lock(mutex_);
    openNewFile();
}

RollingFileSink::~RollingFileSink()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (m_file) {
        std::fflush(m_file);
        std::fclose(m_file);
        m_file = nullptr;
    }
}

QString RollingFileSink::currentFile() const
{
    // The base class's mutex is not mutable, so a const method has to cast in order to lock it.
    std::lock_guard<std::mutex> lock(const_cast<std::mutex&>(mutex_));
    return m_path;
}

QStringList RollingFileSink::logFilesNewestFirst(const QString& folder)
{
    QDir dir(folder);
    QStringList names = dir.entryList({kPrefix + QStringLiteral("*") + kSuffix}, QDir::Files, QDir::Name);
    // The stamps have a fixed width and are in UTC, so reversed name order is newest first.
    std::reverse(names.begin(), names.end());
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& name : names)
        paths << dir.filePath(name);
    return paths;
}

void RollingFileSink::setClockForTesting(std::function<QDateTime()> clock)
{
    std::lock_guard<std::mutex> lock(mutex_);
    m_clock = std::move(clock);
}

QDateTime RollingFileSink::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void RollingFileSink::openNewFile()
{
    if (m_file) {
        std::fflush(m_file);
        std::fclose(m_file);
        m_file = nullptr;
    }
    QDir().mkpath(m_folder);
    m_openedAt = now();
    // Names carry the start time to the millisecond; a taken name moves on by a
    // millisecond so that names keep their order.
    QDateTime stamp = m_openedAt.toUTC();
    QString path;
    do {
        path = QDir(m_folder).filePath(kPrefix + stamp.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) +
                                       kSuffix);
        stamp = stamp.addMSecs(1);
    } while (QFileInfo::exists(path));
    m_path = path;
    m_file = std::fopen(QFile::encodeName(m_path).constData(), "a");
    pruneOldFiles();
}

void RollingFileSink::pruneOldFiles()
{
    const QStringList files = logFilesNewestFirst(m_folder);
    // With 7 kept and 9 found, indexes 7 and 8 go, the two oldest.
    for (qsizetype i = m_filesKept; i < files.size(); ++i)
        QFile::remove(files.at(i));
}

void RollingFileSink::sink_it_(const spdlog::details::log_msg& msg)
{
    // After a failed open each message tries again, and is dropped if that fails too.
    if (!m_file || m_openedAt.secsTo(now()) >= m_rollInterval)
        openNewFile();
    if (!m_file)
        return;
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    std::fwrite(formatted.data(), 1, formatted.size(), m_file);
    // Each line reaches the file at once, so a crash loses nothing of the log.
    std::fflush(m_file);
}

void RollingFileSink::flush_()
{
    if (m_file)
        std::fflush(m_file);
}
