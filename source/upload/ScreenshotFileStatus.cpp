/*
 * Reads file facts through statx, which can report a birth time that plain stat lacks, and turns
 * kernel time stamps into UTC dates. A mask bit tells whether the birth time is real. File dates
 * and the current time are cut to milliseconds the same way, so they can be compared.
 */
#include "upload/ScreenshotFileStatus.h"

#include <QFile>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>

namespace {

QDateTime dateOf(const struct statx_timestamp& stamp)
{
    // 5 s and 250,000,000 ns give 5250 ms; anything below a millisecond is dropped.
    return QDateTime::fromMSecsSinceEpoch(qint64(stamp.tv_sec) * 1000 + stamp.tv_nsec / 1000000, Qt::UTC);
}

} // namespace

ScreenshotFileStatus ScreenshotFileStatus::read(const QString& path)
{
    ScreenshotFileStatus status;
    struct statx info
    {
    };
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty() ||
        ::statx(AT_FDCWD, encoded.constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_INO | STATX_CTIME | STATX_MTIME | STATX_BTIME, &info) != 0)
        return status;
    status.m_exists = true;
    // As links are not followed, a link to a regular file is not regular here.
    status.m_regular = S_ISREG(info.stx_mode);
    status.m_number = {quint64(makedev(info.stx_dev_major, info.stx_dev_minor)), quint64(info.stx_ino)};
    // Without this bit stx_btime means nothing; m_birth then stays empty and creationDate() falls
    // back to the change time.
    if (info.stx_mask & STATX_BTIME)
        status.m_birth = dateOf(info.stx_btime);
    status.m_change = dateOf(info.stx_ctime);
    status.m_modification = dateOf(info.stx_mtime);
    return status;
}

// Follows a link, unlike read(): the question concerns the file system the folder really lies on.
bool ScreenshotFileStatus::hasBirthTimes(const QString& path)
{
    struct statx info
    {
    };
    const QByteArray encoded = QFile::encodeName(path);
    return !encoded.isEmpty() &&
           ::statx(AT_FDCWD, encoded.constData(), AT_STATX_SYNC_AS_STAT, STATX_BTIME, &info) == 0 &&
           (info.stx_mask & STATX_BTIME);
}

QDateTime ScreenshotFileStatus::fileSystemNow()
{
    struct timespec now
    {
    };
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return QDateTime::fromMSecsSinceEpoch(qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000, Qt::UTC);
}
