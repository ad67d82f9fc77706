/*
 * Copies a movie into the recovery folder under a file name derived from its drop.
 */
#include "video/VeskRecoveryCopy.h"

#include "drops/VSKDrop.h"
#include "foundation/VeskPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString VeskRecoveryCopy::fileNameForDropName(const QString& dropName)
{
    return VSKDrop::safePathComponent(dropName);
}

bool VeskRecoveryCopy::isInRecoveryFolder(const QString& moviePath)
{
    const QString folder = VeskPath::recoveryOVDirectory();
    // An empty folder path has to be ruled out first, because every string contains the empty
    // string.
    return !folder.isEmpty() && moviePath.contains(folder);
}

VeskRecoveryCopy::Result VeskRecoveryCopy::copyIntoRecoveryFolder(const QString& moviePath,
                                                                  const QString& dropName,
                                                                  QString* destination, QString* error)
{
    const QString fileName = fileNameForDropName(dropName);
    if (fileName.isEmpty())
        return Result::NoName;
    const QString folder = VeskPath::recoveryOVDirectory();
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(fileName);
    if (destination)
        *destination = target;
    // This has to come before the removal below, which would otherwise delete the movie itself.
    // Canonical paths of missing files are empty and so compare equal; the exists() test keeps
    // that case from counting as copied.
    if (QFileInfo(moviePath).canonicalFilePath() == QFileInfo(target).canonicalFilePath() &&
        QFileInfo::exists(target))
        return Result::Copied;
    // QFile::copy() does not overwrite, so an older copy has to go first.
    QFile::remove(target);
    QFile source(moviePath);
    if (source.copy(target))
        return Result::Copied;
    if (error)
        *error = source.errorString();
    return Result::Failed;
}
