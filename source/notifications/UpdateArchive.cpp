/*
 * Runs the system unzip in stages: list the entry names, vet them, extract, then check the links
 * now on disk. Each stage fills a Result, and the first failure ends the run with its error text.
 * Names are vetted before a byte is written, while links can only be judged after extraction, so a
 * failure from there on empties the target folder.
 */
#include "notifications/UpdateArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

namespace {
const QString Unzip = QStringLiteral("/usr/bin/unzip");

// Runs a program to its end within the limit; false (and the child killed)
// when it cannot start, outlives the limit or exits with a non-zero status.
bool run(QProcess& process, const QStringList& arguments, int timeoutMs, QString& error)
{
    // The arguments go to the program as a list, without a shell, so spaces or quotes in a path
    // need no escaping.
    process.start(Unzip, arguments);
    if (!process.waitForStarted(10000)) {
        error = QStringLiteral("unzip did not start: %1").arg(process.errorString());
        return false;
    }
    if (!process.waitForFinished(timeoutMs)) {
        // The second wait lets the killed child be reaped before the caller's QProcess goes out of
        // scope.
        process.kill();
        process.waitForFinished(5000);
        error = QStringLiteral("unzip did not end within %1 s").arg(timeoutMs / 1000);
        return false;
    }
    // The exit code means nothing after a crash, so the exit status is tested too. unzip's status
    // 1, a mere warning, also counts as failure.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = QStringLiteral("unzip ended with status %1: %2")
                    .arg(process.exitCode())
                    .arg(QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}
} // namespace

bool UpdateArchive::isSafeEntryName(const QString& name)
{
    // Entry names use forward slashes, relative to the target folder; an absolute name, a
    // backslash or a NUL is refused outright.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)))
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        // Only a whole part equal to ".." is refused: "a..b/c" passes, "a/../b" does not, although
        // it would resolve inside. Empty parts pass, as a folder entry such as "lib/" ends in one.
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

bool UpdateArchive::linkStaysInside(const QString& root, const QString& linkPath, const QString& target)
{
    // An empty target is also what checkLinks passes when a link could not be read, so an
    // unreadable link is refused.
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')))
        return false;
    const QString base = QDir::cleanPath(root);
    // Resolves by text alone, without following other links. With root /tmp/u and link
    // /tmp/u/bin/x, the target ../lib/y gives /tmp/u/lib/y and stays inside, while ../../z gives
    // /tmp/z and does not. The result is absolute, so root must be absolute too.
    const QString resolved = QDir::cleanPath(QFileInfo(linkPath).absolutePath() + QLatin1Char('/') + target);
    // The added slash keeps a sibling such as /tmp/u2 from matching the root /tmp/u.
    return resolved == base || resolved.startsWith(base + QLatin1Char('/'));
}

UpdateArchive::Result UpdateArchive::listEntries(const QString& archivePath, QStringList& names)
{
    Result result;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // -Z1 makes unzip print the bare entry names, one to a line, without extracting.
    if (!run(process, {QStringLiteral("-Z1"), archivePath}, ListTimeoutMs, result.error))
        return result;
    names = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    result.ok = true;
    return result;
}

UpdateArchive::Result UpdateArchive::checkLinks(const QString& folder)
{
    Result result;
    // System is needed to list links whose target does not exist. Linked folders are not entered,
    // as FollowSymlinks is not given.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        if (!entry.isSymLink())
            continue;
        char buffer[4096];
        // Reads the target as stored, relative or not. readlink adds no terminating zero, so the
        // string is built from the returned length.
        const ssize_t length =
            ::readlink(QFile::encodeName(entry.absoluteFilePath()).constData(), buffer, sizeof buffer - 1);
        const QString target = length > 0 ? QFile::decodeName(QByteArray(buffer, int(length))) : QString();
        if (!linkStaysInside(folder, entry.absoluteFilePath(), target)) {
            result.error = QStringLiteral("the link %1 leads out of the update").arg(entry.filePath());
            return result;
        }
    }
    result.ok = true;
    return result;
}

void UpdateArchive::emptyFolder(const QString& folder)
{
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // isDir follows links, so without the second test a link to a folder would have the
        // contents of that folder deleted instead of just the link.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

UpdateArchive::Result UpdateArchive::unpack(const QString& archivePath, const QString& folder)
{
    QStringList names;
    Result result = listEntries(archivePath, names);
    if (!result.ok)
        return result;
    for (const QString& name : names) {
        if (!isSafeEntryName(name)) {
            result.ok = false;
            result.error = QStringLiteral("the entry \"%1\" leads out of the update").arg(name);
            return result;
        }
    }
    if (!QDir().mkpath(folder)) {
        result.ok = false;
        result.error = QStringLiteral("cannot make %1").arg(folder);
        return result;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // -o overwrites without asking, as a prompt would only wait until the time limit; -q drops the
    // per-file output.
    result.ok =
        run(process, {QStringLiteral("-o"), QStringLiteral("-q"), archivePath, QStringLiteral("-d"), folder},
            UnpackTimeoutMs, result.error);
    if (result.ok)
        result = checkLinks(folder);
    if (!result.ok)
        emptyFolder(folder);
    return result;
}
