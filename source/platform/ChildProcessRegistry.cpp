/*
 * Keeps a JSON list of started child processes and ends those a later launch still finds running.
 * Each process is described from /proc when recorded and again before it is signalled, and the two
 * descriptions must be equal. Nothing is cached: every change reads the file, edits the list and
 * writes it all back, so calls must not overlap or one change would be lost.
 */
#include "platform/ChildProcessRegistry.h"

#include "platform/Log.h"
#include "platform/StandardFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <csignal>
#include <sys/types.h>

namespace {
// Field 22 of /proc/<pid>/stat is the 20th after the parenthesised name, which
// may itself hold spaces and parentheses.
constexpr int kStartTimeIndexAfterName = 19;

QByteArray readProcFile(qint64 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    // A process that has gone has no such file; the empty result then fails the caller's search
    // for the name's closing parenthesis.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
} // namespace

QString ChildProcessRegistry::defaultPath()
{
    return StandardFolders::stateHome() + QStringLiteral("/Kivra/child-processes.json");
}

ChildProcessRegistry::ChildProcessRegistry(QString path) : m_path(std::move(path)) {}

std::optional<ChildProcessRegistry::Entry> ChildProcessRegistry::entryForRunningProcess(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    const QByteArray stat = readProcFile(pid, "stat");
    // Searching from the end copes with a name such as "my (x) app". In "812 (my (x) app) S 1 ..."
    // the fields then start at "S", which is field 3, so index 19 is field 22.
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(nameEnd + 1).simplified().split(' ');
    // A zombie ("Z") has ended; only its exit status is left to collect.
    if (fields.size() <= kStartTimeIndexAfterName || fields.first() == "Z")
        return std::nullopt;
    bool ok = false;
    const quint64 startTime = fields.at(kStartTimeIndexAfterName).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return Entry{pid, startTime, readProcFile(pid, "cmdline")};
}

bool ChildProcessRegistry::record(qint64 pid)
{
    const auto entry = entryForRunningProcess(pid);
    // A process already gone is not written at all.
    return entry && add(*entry);
}

bool ChildProcessRegistry::add(const Entry& entry)
{
    QList<Entry> all = entries();
    // Keeps one entry per pid: when the system reuses a number, the new child replaces the old
    // entry.
    all.removeIf([&entry](const Entry& other) { return other.pid == entry.pid; });
    all.append(entry);
    return write(all);
}

void ChildProcessRegistry::forget(qint64 pid)
{
    QList<Entry> all = entries();
    // An unknown pid leaves the file untouched.
    if (all.removeIf([pid](const Entry& entry) { return entry.pid == pid; }) > 0)
        write(all);
}

QList<ChildProcessRegistry::Entry> ChildProcessRegistry::entries() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Entry> result;
    // Text that is not valid JSON yields an empty array, the same outcome as a missing file.
    const QJsonArray array = QJsonDocument::fromJson(file.readAll()).array();
    for (const QJsonValue& value : array) {
        const QJsonObject object = value.toObject();
        Entry entry;
        entry.pid = object.value(QStringLiteral("pid")).toInteger();
        entry.startTime = object.value(QStringLiteral("startTime")).toString().toULongLong();
        entry.commandLine =
            QByteArray::fromBase64(object.value(QStringLiteral("commandLine")).toString().toLatin1());
        // A missing or malformed pid reads as 0. Such entries must not get through, because kill()
        // with 0 or a negative number addresses process groups.
        if (entry.pid > 0)
            result.append(entry);
    }
    return result;
}

QList<qint64> ChildProcessRegistry::terminateLeftovers()
{
    QList<qint64> ended;
    for (const Entry& entry : entries()) {
        const auto running = entryForRunningProcess(entry.pid);
        // Pid 812 recorded with start time 5000 but now showing 9000 is another process and is
        // skipped.
        if (!running || *running != entry)
            continue;
        // Success means the signal was sent; the process may still be shutting down when its pid
        // is returned.
        if (::kill(static_cast<pid_t>(entry.pid), SIGTERM) == 0) {
            Log::info(QStringLiteral("[processes] ended leftover child process %1").arg(entry.pid));
            ended.append(entry.pid);
        }
    }
    // The whole list goes, including entries that were skipped or could not be signalled. Children
    // of the present run must therefore be recorded after this call.
    QFile::remove(m_path);
    return ended;
}

bool ChildProcessRegistry::write(const QList<Entry>& entries) const
{
    QJsonArray array;
    for (const Entry& entry : entries) {
        // The start time is stored as text to keep all 64 bits, which a JSON number may not, and
        // the command line as Base64 because it holds NUL bytes.
        array.append(QJsonObject{
            {QStringLiteral("pid"), entry.pid},
            {QStringLiteral("startTime"), QString::number(entry.startTime)},
            {QStringLiteral("commandLine"), QString::fromLatin1(entry.commandLine.toBase64())},
        });
    }
    // QSaveFile does not create missing folders, so the first write needs this.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        Log::error(QStringLiteral("[processes] cannot write %1").arg(m_path));
        return false;
    }
    file.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
    // The new content replaces the old file only here; if writing failed, commit() returns false
    // and the previous list stays.
    return file.commit();
}
