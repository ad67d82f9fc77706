#pragma once

// The threads of this process by name, read from /proc/self/task.
#include <QDir>
#include <QFile>
#include <QString>

// Threads of this process whose name begins with the prefix.
inline int threadsNamed(const QString& prefix)
{
    int count = 0;
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).startsWith(prefix))
            ++count;
    }
    return count;
}
