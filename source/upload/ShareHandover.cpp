/*
 * Maps handed-over file addresses to the entries directly inside the hand-over folder and deletes
 * such entries. Both the folder and each file's parent are made canonical before they are
 * compared, so links on the way there do not matter. The age-based clean-up collects its entries
 * itself and uses the same removal.
 */
#include "upload/ShareHandover.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QStringList ShareHandover::entriesFor(const QString& handoverFolder, const QList<QUrl>& urls)
{
    QStringList entries;
    // Empty when the folder does not exist; nothing can then lie inside it.
    const QString folder = QFileInfo(handoverFolder).canonicalFilePath();
    if (folder.isEmpty())
        return entries;
    for (const QUrl& url : urls) {
        // The entry itself may be a link; it is what was handed over, so the
        // address is not resolved past the hand-over folder.
        const QString path = QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath());
        // Empty for a parent that does not exist, which leaves `inside` empty and skips the
        // address.
        const QString parent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
        // With the folder "/h", "/h/s1/x.png" gives "s1" and "/h/x.png" gives "x.png". The added
        // slash keeps "/h2/x.png" out.
        QString inside;
        if (parent == folder)
            inside = path.section(QLatin1Char('/'), -1);
        else if (parent.startsWith(folder + QLatin1Char('/')))
            inside = parent.mid(folder.size() + 1).section(QLatin1Char('/'), 0, 0);
        if (inside.isEmpty() || inside == QLatin1String("..") || inside == QLatin1String("."))
            continue;
        const QString entry = folder + QLatin1Char('/') + inside;
        // Several files of one share lead to the same entry, which is listed once.
        if (!entries.contains(entry))
            entries << entry;
    }
    return entries;
}

void ShareHandover::remove(const QStringList& entries)
{
    for (const QString& entry : entries) {
        const QFileInfo info(entry);
        // isDir() follows links, hence the second test: a link to a folder must be deleted itself,
        // not the contents of its target.
        const bool removed =
            info.isDir() && !info.isSymLink() ? QDir(entry).removeRecursively() : QFile::remove(entry);
        if (removed)
            Log::info(QStringLiteral("[share] removed the hand-over %1").arg(info.fileName()));
        else if (info.exists() || info.isSymLink())
            Log::warning(QStringLiteral("[share] cannot remove the hand-over %1").arg(entry));
    }
}

int ShareHandover::removeOlderThan(const QString& handoverFolder, const QDateTime& limit)
{
    // An empty path would make QDir mean the working directory, and its old entries would be
    // deleted.
    if (handoverFolder.isEmpty())
        return 0;
    QStringList old;
    const QFileInfoList entries =
        QDir(handoverFolder)
            .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.lastModified() < limit)
            old << entry.absoluteFilePath();
    }
    remove(old);
    return int(old.size());
}
