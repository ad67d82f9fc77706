/*
 * Walks a folder with readdir and compares it with a listing taken earlier to find screenshots
 * that are new. The listing from list() must come first, as findNewScreenshot takes its names and
 * inodes as what was there before. All walks share one helper that stops as soon as the visitor
 * answers false. The functions keep no state, so remembering names already checked is up to the
 * caller.
 */
#include "upload/ScreenshotFolderScan.h"

#include "upload/ScreenshotFileStatus.h"
#include "upload/UploadURLChecks.h"

#include <QFile>

#include <dirent.h>

namespace {

// Calls visit(name, inode) for every entry but "." and "..", in the order the
// folder lists them; stops when visit answers false. False when the folder
// cannot be opened.
template <typename Visit> bool forEachEntry(const QString& folder, Visit visit)
{
    const QByteArray encoded = QFile::encodeName(folder);
    DIR* dir = encoded.isEmpty() ? nullptr : ::opendir(encoded.constData());
    if (!dir)
        return false;
    while (const struct dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        // Leaves only the loop, so the folder is still closed and the answer is still true.
        if (!visit(QFile::decodeName(name), quint64(entry->d_ino)))
            break;
    }
    ::closedir(dir);
    return true;
}

} // namespace

ScreenshotFolderScan::Listing ScreenshotFolderScan::list(const QString& folder)
{
    Listing listing;
    // Asked before the walk, because the visitor below decides by it whether to collect inodes.
    listing.hasBirthTimes = ScreenshotFileStatus::hasBirthTimes(folder);
    listing.opened = forEachEntry(folder, [&](const QString& name, quint64 inode) {
        listing.names.insert(name);
        if (!listing.hasBirthTimes)
            listing.inodes.insert(inode);
        return true;
    });
    return listing;
}

ScreenshotFolderScan::Result ScreenshotFolderScan::findNewScreenshot(const QString& folder,
                                                                     const Listing& atStart,
                                                                     const QDateTime& start,
                                                                     const QSet<QString>& alreadyChecked)
{
    Result result;
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    forEachEntry(folder, [&](const QString& name, quint64 inode) {
        // Goes by name before any file is read, which spares a statx for each old entry. A file
        // replaced under a name from the start therefore stays unnoticed.
        if (name.startsWith(u'.') || atStart.names.contains(name))
            return true;
        const QString path = prefix + name;
        const ScreenshotFileStatus status = ScreenshotFileStatus::read(path);
        if (!status.exists() || !status.isRegularFile())
            return true;
        const QDateTime created = status.creationDate();
        // A file made exactly at `start` counts as new.
        if (!created.isValid() || created < start)
            return true;
        // The date is then the change time, which a rename renews: an old file renamed after the
        // start passes the name and date tests, and only its inode gives it away.
        if (!status.hasBirthTime() && atStart.inodes.contains(inode))
            return true;
        // The mark is tested before alreadyChecked, so a file that was unmarked on an earlier look
        // can still become the candidate.
        if (UploadURLChecks::isScreenshotPath(path)) {
            // Strictly later wins: of two files with the same date the first listed stays.
            if (result.candidate.isEmpty() || created > result.candidateDate) {
                result.candidate = path;
                result.candidateDate = created;
            }
        } else if (!alreadyChecked.contains(name)) {
            result.unmarkedNames << name;
        }
        return true;
    });
    // A folder that cannot be opened gives the same empty result as one with nothing new.
    return result;
}

bool ScreenshotFolderScan::containsScreenshot(const QString& folder)
{
    bool found = false;
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    forEachEntry(folder, [&](const QString& name, quint64) {
        // Entries are not filtered by type or leading dot here; the path check alone decides.
        found = UploadURLChecks::isScreenshotPath(prefix + name);
        return !found;
    });
    return found;
}
