/*
 * Gives each exported file a folder of its own under one root, and removes that folder as a whole
 * once the file is done with. No list of exports is kept: the path alone decides, through
 * folderOf, whether a URL may be removed, so a file elsewhere is left untouched. The two deferred
 * removals hang on Qt objects and end in the same remove.
 */
#include "annotate/export/ExportFiles.h"

#include "foundation/VeskPath.h"
#include "platform/Log.h"
#include "platform/desktop/Pasteboard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <sys/stat.h>

namespace {
// The export folder that holds the file, or empty.
QString folderOf(const QUrl& file)
{
    if (!file.isLocalFile())
        return {};
    // Cleaning first settles any ".." in the text, so the folder judged is the one the path ends
    // in. With root R, R/A/x.png gives R/A; R/x.png and R/A/B/x.png are refused, since the parent
    // of their folder is not R.
    const QFileInfo info(QDir::cleanPath(file.toLocalFile()));
    const QFileInfo folder(info.absolutePath());
    if (QDir::cleanPath(folder.absolutePath()) != QDir::cleanPath(ExportFiles::root()))
        return {};
    const QString name = folder.fileName();
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return {};
    return folder.absoluteFilePath();
}
} // namespace

QString ExportFiles::root()
{
    // The temporary folder always ends in "/".
    return VeskPath::temporaryDirectory() + QStringLiteral("exports");
}

QString ExportFiles::makeFolder()
{
    const QString base = root();
    if (!QDir().mkpath(base))
        return {};
    ::chmod(QFile::encodeName(base).constData(), 0700);
    const QString folder = QDir(base).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    // Unlike mkpath, mkdir fails on a folder that already exists, so a returned folder is new.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        return {};
    return folder;
}

QString ExportFiles::safeFileName(const QString& name)
{
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('-'));
    safe.remove(QChar(0));
    // Tested after the removals, which can themselves leave the name empty.
    if (safe.isEmpty() || safe == QStringLiteral(".") || safe == QStringLiteral(".."))
        safe = QStringLiteral("Untitled");
    return safe;
}

QUrl ExportFiles::duplicate(const QUrl& file)
{
    if (!file.isLocalFile())
        return {};
    const QString folder = makeFolder();
    if (folder.isEmpty())
        return {};
    const QString target = QDir(folder).filePath(safeFileName(QFileInfo(file.toLocalFile()).fileName()));
    if (!QFile::copy(file.toLocalFile(), target)) {
        Log::warning(QStringLiteral("[export] could not copy %1").arg(file.toLocalFile()));
        // The folder was made for this copy alone, so a failed copy takes it along.
        QDir(folder).removeRecursively();
        return {};
    }
    return QUrl::fromLocalFile(target);
}

bool ExportFiles::isExport(const QUrl& file)
{
    return !folderOf(file).isEmpty();
}

void ExportFiles::remove(const QUrl& file)
{
    const QString folder = folderOf(file);
    if (folder.isEmpty())
        return;
    if (!QDir(folder).removeRecursively())
        Log::warning(QStringLiteral("[export] could not remove %1").arg(folder));
}

void ExportFiles::removeLater(const QUrl& file, int delayMs)
{
    if (!isExport(file))
        return;
    // With the application object as context, the call is dropped if that object goes first.
    QTimer::singleShot(delayMs, QCoreApplication::instance(), [file] { remove(file); });
}

void ExportFiles::removeWhenClipboardLetsGo(const QUrl& file)
{
    Pasteboard* clipboard = Pasteboard::general();
    if (!clipboard || !isExport(file))
        return;
    // Call this after the file was put on the clipboard; otherwise it is removed at once.
    if (!clipboard->urls().contains(file)) {
        remove(file);
        return;
    }
    // Owned by the clipboard, the watch ends its connection when either is destroyed. It is
    // deleted later because its own handler is still running.
    auto* watch = new QObject(clipboard);
    QObject::connect(clipboard, &Pasteboard::changed, watch, [watch, file] {
        if (Pasteboard::general()->urls().contains(file))
            return;
        remove(file);
        watch->deleteLater();
    });
}
