#pragma once

#include <QByteArray>
#include <QFile>

// A line of /proc/self/status in kB ("VmRSS:", "VmHWM:"); -1 when unreadable.
inline long processStatusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLong();
    return -1;
}
