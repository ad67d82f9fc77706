#pragma once

#include <QMap>
#include <QString>

#include <optional>

// Memory and disk figures of the machine for the log, and whether the disk
// holding the home folder is nearly full. Sizes are in GB of 2^30 bytes. Reads
// /proc and the file system only; safe on any thread.
class KivraSystemInfo
{
public:
    static constexpr double GB = 1024.0 * 1024.0 * 1024.0;
    static constexpr double LowDiskSpaceGB = 10.0;

    // "Memory Usage Report: <machine>G (System), <resident>M (Kivra)".
    static void logMemoryUsage();
    // Used (active + inactive + unevictable), free and total memory.
    static void logMemoryStats();
    static void logHddSpace();
    // Free space of the home folder's file system in GB, 0 when unknown;
    // logs the free and the total space.
    static double getFreeHddSpace();
    static bool isLowDiskSpace();
    static bool isLowDiskSpace(double freeGB) { return freeGB < LowDiskSpaceGB; }

    // The "Name: value kB" lines of /proc/meminfo or /proc/<pid>/status, in bytes.
    static QMap<QString, qint64> readKilobyteFields(const QString& path);
    // "Memory VM Report:..." of those fields; none without Active, Inactive,
    // Unevictable and MemFree.
    static std::optional<QString> memoryStatsReport(const QMap<QString, qint64>& meminfo);
    static QString memoryUsageReport(const QMap<QString, qint64>& meminfo,
                                     const QMap<QString, qint64>& status);
};
