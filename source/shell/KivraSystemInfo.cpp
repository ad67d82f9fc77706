/*
 * Reads memory figures from /proc and disk figures from statvfs, and turns them into log lines.
 * Parsing and formatting are separate: readKilobyteFields yields a map in bytes, and the report
 * functions work on such maps alone, so they can be fed made-up values. The disk check shares one
 * measuring function with the disk logging.
 */
#include "shell/KivraSystemInfo.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <sys/statvfs.h>

namespace {
const QString MeminfoPath = QStringLiteral("/proc/meminfo");
const QString StatusPath = QStringLiteral("/proc/self/status");

QString gigabytes(double bytes)
{
    return QStringLiteral("%1 GB").arg(bytes / KivraSystemInfo::GB, 0, 'f', 2);
}
} // namespace

// An unreadable file gives an empty map, which the reports take as missing fields. "MemTotal:
// 16303412 kB" is stored as MemTotal with 16303412 * 1024 = 16694693888 bytes.
QMap<QString, qint64> KivraSystemInfo::readKilobyteFields(const QString& path)
{
    QMap<QString, qint64> fields;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return fields;
    // Lines without the kB unit, such as "Threads: 4", do not match and are skipped.
    static const QRegularExpression line(QStringLiteral("^([^:\\s]+):\\s*(\\d+)\\s*kB\\s*$"));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString& text : lines) {
        const auto match = line.match(text);
        if (match.hasMatch())
            fields.insert(match.captured(1), match.captured(2).toLongLong() * 1024);
    }
    return fields;
}

QString KivraSystemInfo::memoryUsageReport(const QMap<QString, qint64>& meminfo,
                                           const QMap<QString, qint64>& status)
{
    // Integer division drops the fraction: the 16694693888 bytes of a 15.5 GB machine print as
    // "15G". A missing field prints as "?" rather than 0.
    const QString machine = meminfo.contains(QStringLiteral("MemTotal"))
                                ? QString::number(meminfo.value(QStringLiteral("MemTotal")) / qint64(GB))
                                : QStringLiteral("?");
    const QString resident =
        status.contains(QStringLiteral("VmRSS"))
            ? QStringLiteral("%1M").arg(status.value(QStringLiteral("VmRSS")) / (1024 * 1024))
            : QStringLiteral("?");
    return QStringLiteral("Memory Usage Report: %1G (System), %2 (Kivra)").arg(machine, resident);
}

std::optional<QString> KivraSystemInfo::memoryStatsReport(const QMap<QString, qint64>& meminfo)
{
    // One missing field cancels the whole report, since a value read as 0 would distort the sums.
    for (const char* key : {"Active", "Inactive", "Unevictable", "MemFree"})
        if (!meminfo.contains(QString::fromLatin1(key)))
            return std::nullopt;
    const double used =
        double(meminfo.value(QStringLiteral("Active")) + meminfo.value(QStringLiteral("Inactive")) +
               meminfo.value(QStringLiteral("Unevictable")));
    const double free = double(meminfo.value(QStringLiteral("MemFree")));
    // The total is the sum of the four fields, not MemTotal, so memory counted in none of them is
    // left out: 6 GB used and 2 GB free give 8.00.
    return QStringLiteral("Memory VM Report:\n  Total: %1 GB\n  Used: %2 GB\n  Free: %3 GB")
        .arg((used + free) / GB, 0, 'f', 2)
        .arg(used / GB, 0, 'f', 2)
        .arg(free / GB, 0, 'f', 2);
}

void KivraSystemInfo::logMemoryUsage()
{
    Log::info(memoryUsageReport(readKilobyteFields(MeminfoPath), readKilobyteFields(StatusPath)));
}

void KivraSystemInfo::logMemoryStats()
{
    const auto report = memoryStatsReport(readKilobyteFields(MeminfoPath));
    if (!report) {
        Log::error(QStringLiteral("Failed to get VM stats."));
        return;
    }
    Log::info(*report);
}

double KivraSystemInfo::getFreeHddSpace()
{
    // The braces are an initializer that zeroes the variable, not a type definition. The struct
    // keyword is needed because a function has the same name.
    struct statvfs info
    {
    };
    const QByteArray home = QFile::encodeName(QDir::homePath());
    double free = 0;
    double total = 0;
    if (::statvfs(home.constData(), &info) == 0) {
        // f_bavail counts the blocks an unprivileged user may still take. Converting before
        // multiplying keeps the product from overflowing: 5242880 blocks of 4096 bytes are
        // 21474836480 bytes, or 20 GB.
        free = double(info.f_bavail) * double(info.f_frsize);
        total = double(info.f_blocks) * double(info.f_frsize);
    } else {
        Log::info(QStringLiteral("Failed to get filesystem info: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    Log::info(QStringLiteral("Free space: %1").arg(gigabytes(free)));
    Log::info(QStringLiteral("Total space: %1").arg(gigabytes(total)));
    return free / GB;
}

void KivraSystemInfo::logHddSpace()
{
    Log::info(QStringLiteral("Free space: %1 GB").arg(getFreeHddSpace(), 0, 'f', 2));
}

// Measures anew and logs on each call. A failed measurement yields 0, which is below the limit and
// so counts as low.
bool KivraSystemInfo::isLowDiskSpace()
{
    return isLowDiskSpace(getFreeHddSpace());
}
