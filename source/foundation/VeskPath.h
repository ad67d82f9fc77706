#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>

// Every folder the application writes to, and paths and file URLs inside them.
// Folders are made on demand when their path is asked for; no operation reports
// a failure to make or empty a folder, the path is answered all the same. Paths
// carry no trailing slash, except the temporary folder's, which always ends in
// "/". Safe on any thread; file-system work runs on the calling thread.
class VeskPath
{
public:
    VeskPath() = delete;

    // The private temporary folder ("kivra-<uid>" in the system temporary
    // folder). When that is unusable: $TMPDIR, else "tmp" in the caches folder,
    // else "/tmp"; each fallback is logged, and reported once per run.
    static QString temporaryDirectory();
    // The once-per-run report of a missing temporary folder; later calls do
    // nothing.
    static void reportMissingTemporaryDirectoryWithFallback(const QString& path, const QString& source);

    // A file of that name in the temporary folder. An empty name is replaced by
    // a unique one; the name is one file name, so "/" becomes "_", and "." or
    // ".." are replaced like an empty name.
    static QUrl temporaryFileURLWithName(const QString& name);
    // Files in the temporary folder named by the installed UploadFileNaming.
    static QUrl temporaryArchiveURL();
    static QUrl temporaryTextURL();
    static QUrl temporaryImageURLWithExtension(const QString& extension);
    // The folder of recordings in progress, made when asked for, readable by
    // the user alone (0700).
    static QString tempRecordingDirectory();

    // "Kivra" in the user's data folder ($XDG_DATA_HOME).
    static QString applicationSupportDirectory();
    static QString pathForApplicationSupportDirectory(const QString& name);
    // Not made here; the failed-uploads code makes it.
    static QString failedUploadsDirectory();
    static QString autouploadDirectory();
    static QUrl autouploadDirectoryURL();

    // The bundle identifier's folder in the user's caches folder
    // ($XDG_CACHE_HOME); not made here.
    static QString cacheDirectory();
    static QString pathForCacheDirectory(const QString& name);
    static QString uploadCacheDirectory();
    static QString draggingCacheDirectory();
    static QString recoveryOVDirectory();

    // Removes everything inside the folder and keeps the folder. Does nothing
    // for an empty or relative path. Links are removed, never followed.
    static void clearCacheDirectory(const QString& path);
    // The upload cache, then the dragging cache.
    static void clearCaches();
    static void clearDraggingCacheDirectory();
    static void clearAutouploadCache();
    // Removes the recovery copies made three or more whole calendar days ago.
    static void clearRecoveryOVDirectory();

    // Test hooks. A provider replaces the private temporary folder (an empty
    // answer makes it count as missing); an empty function puts the real one
    // back.
    static void setPlatformTemporaryDirectoryProviderForTesting(std::function<QString()> provider);
    // Lets the next missing-folder report go out again.
    static void resetTemporaryDirectoryReportForTesting();
    // Replaces "now" when the age of recovery copies is counted.
    static void setCurrentDateTimeProviderForTesting(std::function<QDateTime()> provider);
};
