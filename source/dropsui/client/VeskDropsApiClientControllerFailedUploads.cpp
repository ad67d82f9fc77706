// Leftover recordings and the failed-uploads folder: files whose upload did
// not finish come back into the drops list as failed-upload drops, from which
// the user retries or deletes them. Every file move stays inside the folder
// it belongs to.
#include "dropsui/client/VeskDropsApiClientController.h"

#include "drops/ConfinedPath.h"
#include "dropsui/client/VeskDropsCollection.h"
#include "foundation/DateFormatting.h"
#include "foundation/FailedUploadsFolder.h"
#include "foundation/MovieExport.h"
#include "foundation/URLs.h"
#include "foundation/VeskPath.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/VSKAPIv5.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>

namespace {
// Matched with contains, not equality, so a name such as "x.DS_Store" is passed over as well.
const QString kDSStore = QStringLiteral(".DS_Store");

// A folder's entries other than ".DS_Store", sorted by name so that "the
// first entry" is the same on every run; none when it cannot be listed.
std::optional<QStringList> listEntries(const QString& folder)
{
    const QDir dir(folder);
    // No list and an empty list must stay distinct for the callers: refreshFailedUploadsFromFolder
    // deletes an upload's folder when it is empty but leaves it alone when it cannot be read. A
    // plain file also gives no list.
    if (!QFileInfo(folder).isDir() || !dir.isReadable())
        return std::nullopt;
    QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    names.removeIf([](const QString& name) { return name.contains(kDSStore); });
    return names;
}

// Falls back to the modification time because not every file system records when an entry was
// created.
QDateTime creationDate(const QFileInfo& info)
{
    const QDateTime birth = info.birthTime();
    return birth.isValid() ? birth : info.lastModified();
}

// Renames `from` to `to` only when the entry moved and its new place both
// stay inside their folders.
bool confinedRename(const QString& from, const QString& fromFolder, const QString& to,
                    const QString& toFolder)
{
    // Both checks come before the rename, so a refused path leaves the disk untouched. False
    // covers a refusal and a failed rename alike; callers cannot tell them apart.
    if (!ConfinedPath::isEntryInside(from, fromFolder) || !ConfinedPath::isEntryInside(to, toFolder))
        return false;
    return QDir().rename(from, to);
}

bool confinedRemoveFolder(const QString& path, const QString& folder)
{
    if (!ConfinedPath::isEntryInside(path, folder))
        return false;
    const QFileInfo info(path);
    // isDir follows links, so the link test is needed too: a link is removed as an entry by
    // itself, and the folder it points to is not emptied.
    if (info.isSymLink() || !info.isDir())
        return QFile::remove(path);
    return QDir(path).removeRecursively();
}
} // namespace

// Walks the temporary recordings from the latest modified on and brings back at most one per call.
// A recording already listed, or one not made today, ends the walk; an entry that cannot be listed
// is only passed over. The refresh of the failed uploads follows in either case.
void VeskDropsApiClientController::fetchFailedRecordings()
{
    const QString recordings = VeskPath::tempRecordingDirectory();
    // Outstanding conversions plus the walk itself; the last one to finish
    // starts the refresh.
    auto pending = std::make_shared<std::atomic_int>(1);
    const QPointer<VeskDropsApiClientController> self(this);
    auto done = [pending, self] {
        // Conversions complete on any thread; the list changes on the main
        // thread.
        if (--*pending == 0) {
            Dispatch::asyncMain([self] {
                // The controller may be gone by the time a conversion ends; the guarded pointer is
                // then null and nothing runs.
                if (self)
                    self->refreshFailedUploads();
            });
        }
    };

    QDir dir(recordings);
    QFileInfoList entries = QFileInfo(recordings).isDir()
                                ? dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                                : QFileInfoList();
    std::stable_sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return a.lastModified() > b.lastModified();
    });

    for (const QFileInfo& entry : entries) {
        const QString entryName = entry.fileName();
        if (entryName.contains(kDSStore) || entryName == QLatin1String("WebKit"))
            continue;
        // The folder's name serves as the uuid, the same rule refreshFailedUploadsFromFolder uses
        // when it makes the drop, so a match means this recording is listed already.
        if (m_drops->dropForIdentifier(entryName)) {
            Log::info(QStringLiteral("[fu] failed recording already exists by uuid"));
            break;
        }
        const auto files = listEntries(entry.filePath());
        if (!files) {
            Log::info(QStringLiteral("[fu] error fetch failed recordings = could not list %1")
                          .arg(entry.filePath()));
            continue;
        }
        QString fileName = files->isEmpty() ? QString() : files->first();
        // With several files the movie need not sort first. Given "clip.json" and "clip.mov", the
        // first name becomes "clip.mov", which also sends the recording through the conversion in
        // moveRecordingToFailedUploads.
        if (files->size() > 1)
            fileName = URLs::replaceExtensionWithExt(fileName, QStringLiteral("mov"));
        if (!fileName.isEmpty() && m_drops->dropForName(fileName)) {
            Log::info(QStringLiteral("[fu] failed recording already exists by name"));
            break;
        }
        if (!entry.exists())
            continue;
        const QDateTime created = creationDate(entry);
        Log::info(QStringLiteral("[fu] failed recording date = %1").arg(created.toString(Qt::ISODate)));
        // Compared as local calendar days, because currentDate is local too: a recording made at
        // 23:50 is no longer brought back at 00:10.
        if (created.toLocalTime().date() != QDate::currentDate())
            break;
        const VSKDropRef oldest = m_drops->oldestDrop();
        // With no drop listed there is nothing the recording could be older
        // than: it is brought back.
        const bool newer = !oldest || created > oldest->createdAt();
        if (entry.isDir() && !entry.isSymLink() && !files->isEmpty() && newer) {
            // Counted before the call because the move may run done before it returns. For a
            // folder that is simply renamed the count goes 1, 2, 1 and reaches 0 at the end of the
            // walk; without this step the refresh would be started too early.
            ++*pending;
            moveRecordingToFailedUploads(entry.filePath(), entryName, fileName, done);
            break;
        }
    }
    // Gives back the walk's own share. Every way out of the loop leads here, so the refresh also
    // happens when nothing was moved.
    done();
}

// A recording whose file is not a mov moves as a whole folder; a mov is first exported to MP4 and
// only the result is moved. Each path, failures included, runs done once, since the caller's count
// would otherwise never reach zero.
void VeskDropsApiClientController::moveRecordingToFailedUploads(const QString& entryPath,
                                                                const QString& entryName,
                                                                const QString& fileName,
                                                                std::function<void()> done)
{
    const QString recordings = VeskPath::tempRecordingDirectory();
    const QString failed = FailedUploadsFolder::path();
    const QString target = QDir(failed).filePath(entryName);

    if (QFileInfo(fileName).suffix().compare(QLatin1String("mov"), Qt::CaseInsensitive) != 0) {
        // An entry of the same name in the failed-uploads folder is kept, and the recording then
        // stays where it is.
        if (!QFileInfo::exists(target)) {
            if (confinedRename(entryPath, recordings, target, failed))
                Log::info(QStringLiteral("[fu] moved %1 into Failed Uploads").arg(entryPath));
            else
                Log::info(
                    QStringLiteral("[fu] move %1 into Failed Uploads. Error: could not move").arg(entryPath));
        }
        done();
        return;
    }

    const QString moviePath = QDir(entryPath).filePath(fileName);
    const qint64 size = QFileInfo(moviePath).size();
    Log::info(QStringLiteral("[fu] failed recording path: %1 - fileSize: %2").arg(moviePath).arg(size));
    MovieExport::exportToMP4WithVideoPath(
        moviePath, [entryPath, recordings, failed, target, size, done](std::optional<QUrl> file,
                                                                       std::optional<PlatformError> error) {
            // The size was taken before the export and is 0 for a missing or empty movie, so such
            // a recording is refused even if the export hands back a file.
            if (!file || error || size < 1) {
                Log::info(QStringLiteral("[fu] export error: %1")
                              .arg(error ? error->localizedDescription() : QStringLiteral("no file")));
                done();
                return;
            }
            const QString converted = file->toLocalFile();
            const QString name = VSKDrop::safePathComponent(QFileInfo(converted).fileName());
            const QString destination = QDir(target).filePath(name);
            // The order matters: the target is checked before mkpath creates it, and the
            // destination before the file goes there. QFile::rename does not overwrite, so an
            // existing file of that name makes the move fail.
            if (!name.isEmpty() && ConfinedPath::isInside(target, failed) && QDir().mkpath(target) &&
                ConfinedPath::isInside(destination, failed) && QFile::rename(converted, destination)) {
                Log::info(QStringLiteral("[fu] moved %1 into Failed Uploads").arg(converted));
                // The source recording is deleted only once the converted file is in place; after
                // any failure it stays for a later walk.
                confinedRemoveFolder(entryPath, recordings);
            } else {
                Log::info(
                    QStringLiteral("[fu] move %1 into Failed Uploads. Error: could not move").arg(converted));
            }
            done();
        });
}

void VeskDropsApiClientController::refreshFailedUploads()
{
    if (m_listType != VeskDropsListTypeDrops)
        return;
    refreshFailedUploadsFromFolder(FailedUploadsFolder::path());
}

// Can be called with any folder, hence its own check of the list type. Each entry ends up as one
// failed-upload drop: a subfolder supplies the uuid by its name and the drop's name by its first
// file, while a loose file gets a new uuid.
void VeskDropsApiClientController::refreshFailedUploadsFromFolder(const QString& folder)
{
    if (m_listType != VeskDropsListTypeDrops)
        return;
    const auto entries = listEntries(folder);
    if (!entries)
        return;
    for (const QString& entryName : *entries) {
        const QString path = QDir(folder).filePath(entryName);
        const QFileInfo info(path);
        // A link could lead out of the folder, so it never becomes a drop.
        if (info.isSymLink())
            continue;
        // An entry that vanished since the listing has no dates to read, so the current time
        // stands in.
        const QDateTime created = info.exists() ? creationDate(info) : QDateTime::currentDateTimeUtc();
        const QString createdText = DateFormatting::VSKISO8601StringFromDate(created);

        QString uuid;
        QString name;
        const bool plainFile = !info.isDir();
        if (!plainFile) {
            const auto files = listEntries(path);
            if (!files)
                continue;
            // An empty folder has no file to retry, so it is cleared away instead of being listed.
            if (files->isEmpty()) {
                confinedRemoveFolder(path, folder);
                continue;
            }
            uuid = entryName;
            name = files->first();
        } else {
            uuid = VSKAPIv5::generateUUID();
            name = entryName;
        }

        // The drop is already listed, as on a second refresh: it is marked and its local URL
        // renewed, and no second drop is made.
        if (const VSKDropRef held = m_drops->dropForIdentifier(uuid)) {
            held->setIsFailedUpload(true);
            held->setLocalURL(held->prepareCacheURL());
            continue;
        }
        const VSKDropRef drop = VSKDrop::initWithDictionary({{QStringLiteral("created_at"), createdText}});
        drop->setIsFailedUpload(true);
        drop->setName(name);
        drop->setUuid(uuid);
        const QUrl cacheURL = drop->prepareCacheURL();
        drop->setLocalURL(cacheURL);
        // Only a loose file needs moving. Both ends are held to the scanned folder, so a cache
        // location elsewhere is refused.
        if (plainFile && cacheURL.isLocalFile() &&
            !confinedRename(path, folder, cacheURL.toLocalFile(), folder))
            Log::info(QStringLiteral("[fu] could not move %1 into its folder").arg(path));
        // Checked here because addDrop would not simply ignore a held drop: it would overwrite a
        // failed upload's slug and uuid, or post an Updated notice for another one.
        if (!m_drops->dropForIdentifier(drop->folderId()))
            m_drops->addDrop(drop);
    }
}
