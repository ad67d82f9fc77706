#include "foundation/VeskPath.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/UploadFileNaming.h"
#include "platform/BuildInfo.h"
#include "platform/Log.h"
#include "platform/StandardFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QUuid>

#include <atomic>

namespace {
const QString kApplicationSupportFolder = QStringLiteral("Kivra");
const QString kFailedUploadsFolder = QStringLiteral("Kivra Failed Uploads");
const QString kRecordingFolder = QStringLiteral("com.halvex.OrvaneMacOSX");
// Recovery copies this many whole days old or older are pruned.
constexpr int kRecoveryCopyMaxAgeDays = 3;

struct TestHooks
{
    QMutex lock;
    std::function<QString()> platformTemporaryDirectory;
    std::function<QDateTime()> now;
};

TestHooks& hooks()
{
    static TestHooks instance;
    return instance;
}

std::atomic<bool>& temporaryDirectoryReported()
{
    static std::atomic<bool> reported{false};
    return reported;
}

QString platformTemporaryDirectory()
{
    std::function<QString()> provider;
    {
        QMutexLocker locker(&hooks().lock);
        provider = hooks().platformTemporaryDirectory;
    }
    return provider ? provider() : StandardFolders::privateTempDir();
}

QDateTime currentDateTime()
{
    std::function<QDateTime()> provider;
    {
        QMutexLocker locker(&hooks().lock);
        provider = hooks().now;
    }
    return provider ? provider() : QDateTime::currentDateTime();
}

// Joins a name to a folder path the way a path component is appended: an empty
// name leaves the folder as it is, and no "." or ".." is resolved.
QString join(const QString& folder, const QString& name)
{
    if (name.isEmpty())
        return folder;
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

// A null text becomes the empty text, so a report never carries a missing value.
QString orEmpty(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QString uniqueName()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Whole days from one moment to another in the local calendar: the largest n
// with from + n days <= to (negative when "to" lies before "from").
qint64 wholeDaysBetween(const QDateTime& from, const QDateTime& to)
{
    const QDateTime localFrom = from.toLocalTime();
    const QDateTime localTo = to.toLocalTime();
    qint64 days = localFrom.date().daysTo(localTo.date());
    if (days > 0 && localFrom.addDays(days) > localTo)
        --days;
    else if (days < 0 && localFrom.addDays(days) < localTo)
        ++days;
    return days;
}

// The moment an entry was made: its birth time where the file system keeps one,
// else its last modification.
QDateTime creationDate(const QFileInfo& info)
{
    const QDateTime born = info.birthTime();
    return born.isValid() ? born : info.lastModified();
}

// Removes one folder entry; a link is removed itself, never what it points to.
void removeEntry(const QFileInfo& entry)
{
    if (entry.isDir() && !entry.isSymLink())
        QDir(entry.filePath()).removeRecursively();
    else
        QFile::remove(entry.filePath());
}

QFileInfoList entriesOf(const QString& folder)
{
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}
} // namespace

QString VeskPath::temporaryDirectory()
{
    QString path = platformTemporaryDirectory();
    const bool platformFolderMissing = path.isEmpty();
    QString source;

    if (platformFolderMissing) {
        path = qEnvironmentVariable("TMPDIR");
        Log::info(QStringLiteral("[path] NSTemporaryDirectory() returned nil, falling back to TMPDIR: %1")
                      .arg(path));
        source = QStringLiteral("TMPDIR");
    }
    if (path.isEmpty()) {
        const QString cacheFolder = pathForCacheDirectory(QStringLiteral("tmp"));
        Log::info(QStringLiteral("[path] TMPDIR unavailable, falling back to cache directory: %1")
                      .arg(cacheFolder));
        // A caches folder where "tmp" cannot be made is no better than none.
        if (QFileInfo(cacheFolder).isDir())
            path = cacheFolder;
        source = QStringLiteral("cacheDirectory");
    }
    if (path.isEmpty()) {
        path = QStringLiteral("/tmp");
        source = QStringLiteral("/tmp");
    }
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');

    if (!QFileInfo::exists(path))
        QDir().mkpath(path);

    if (platformFolderMissing)
        reportMissingTemporaryDirectoryWithFallback(path, source);
    return path;
}

void VeskPath::reportMissingTemporaryDirectoryWithFallback(const QString& path, const QString& source)
{
    if (temporaryDirectoryReported().exchange(true))
        return;

    const QString message =
        QStringLiteral("NSTemporaryDirectory() returned nil, using %1 (%2)").arg(path, source);
    Log::info(QStringLiteral("[path] %1").arg(message));
    AnalyticsReporter::shared().trackError(
        AnalyticsReporter::ErrorReport{QStringLiteral("vesk.error.temporaryDirectory"), 1, message},
        {{QStringLiteral("fallback"), orEmpty(path)},
         {QStringLiteral("fallbackSource"), orEmpty(source)},
         {QStringLiteral("TMPDIR"), orEmpty(qEnvironmentVariable("TMPDIR"))}});
}

QUrl VeskPath::temporaryFileURLWithName(const QString& name)
{
    QString fileName = name;
    if (fileName.isEmpty()) {
        fileName = uniqueName();
        Log::info(QStringLiteral("[path] temporaryFileURLWithName: called with empty name, using %1")
                      .arg(fileName));
    } else if (fileName == QLatin1String(".") || fileName == QLatin1String("..")) {
        // These name folders, and ".." one outside the temporary folder.
        fileName = uniqueName();
        Log::info(QStringLiteral("[path] temporaryFileURLWithName: called with unusable name %1, using %2")
                      .arg(name, fileName));
    } else {
        // One file name, never a path into another folder.
        fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    }
    return QUrl::fromLocalFile(temporaryDirectory() + fileName);
}

QUrl VeskPath::temporaryArchiveURL()
{
    return temporaryFileURLWithName(
        UploadFileNaming::shared()->filenameWithType(QStringLiteral("Archive"), QStringLiteral("zip")));
}

QUrl VeskPath::temporaryTextURL()
{
    return temporaryFileURLWithName(
        UploadFileNaming::shared()->filenameWithType(QStringLiteral("Text"), QStringLiteral("txt")));
}

QUrl VeskPath::temporaryImageURLWithExtension(const QString& extension)
{
    return temporaryFileURLWithName(
        UploadFileNaming::shared()->filenameWithType(QStringLiteral("Image"), extension));
}

QString VeskPath::tempRecordingDirectory()
{
    // The temporary folder always ends in "/". Recordings are the user's own: 0700.
    const QString path = temporaryDirectory() + kRecordingFolder;
    if (!QFileInfo::exists(path))
        QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QString VeskPath::applicationSupportDirectory()
{
    const QString path = join(StandardFolders::dataHome(), kApplicationSupportFolder);
    // The data folder itself may not exist yet in a new account.
    if (!QFileInfo::exists(path))
        QDir().mkpath(path);
    return path;
}

QString VeskPath::pathForApplicationSupportDirectory(const QString& name)
{
    const QString path = join(applicationSupportDirectory(), name);
    if (!QFileInfo::exists(path))
        QDir().mkdir(path);
    return path;
}

QString VeskPath::failedUploadsDirectory()
{
    return join(applicationSupportDirectory(), kFailedUploadsFolder);
}

QString VeskPath::autouploadDirectory()
{
    return pathForApplicationSupportDirectory(QStringLiteral("autoupload"));
}

QUrl VeskPath::autouploadDirectoryURL()
{
    return QUrl::fromLocalFile(autouploadDirectory());
}

QString VeskPath::cacheDirectory()
{
    return join(StandardFolders::cacheHome(), BuildInfo::bundleIdentifier());
}

QString VeskPath::pathForCacheDirectory(const QString& name)
{
    const QString path = join(cacheDirectory(), name);
    if (!QFileInfo::exists(path))
        QDir().mkpath(path);
    return path;
}

QString VeskPath::uploadCacheDirectory()
{
    return pathForCacheDirectory(QStringLiteral("uploads"));
}

QString VeskPath::draggingCacheDirectory()
{
    return pathForCacheDirectory(QStringLiteral("draggingCache"));
}

QString VeskPath::recoveryOVDirectory()
{
    return pathForCacheDirectory(QStringLiteral("recoveryOV"));
}

void VeskPath::clearCacheDirectory(const QString& path)
{
    // An empty or relative path would name the working folder or one inside it.
    if (path.isEmpty() || QDir::isRelativePath(path))
        return;
    for (const QFileInfo& entry : entriesOf(path))
        removeEntry(entry);
}

void VeskPath::clearCaches()
{
    clearCacheDirectory(uploadCacheDirectory());
    clearCacheDirectory(draggingCacheDirectory());
}

void VeskPath::clearDraggingCacheDirectory()
{
    clearCacheDirectory(draggingCacheDirectory());
}

void VeskPath::clearAutouploadCache()
{
    clearCacheDirectory(autouploadDirectory());
}

void VeskPath::clearRecoveryOVDirectory()
{
    const QString folder = recoveryOVDirectory();
    if (!QFileInfo(folder).isDir())
        return;
    const QDateTime now = currentDateTime();
    for (const QFileInfo& entry : entriesOf(folder)) {
        const QDateTime created = creationDate(entry);
        if (!created.isValid()) {
            Log::warning(QStringLiteral("Not found"));
            continue;
        }
        if (wholeDaysBetween(created, now) >= kRecoveryCopyMaxAgeDays)
            removeEntry(entry);
    }
}

void VeskPath::setPlatformTemporaryDirectoryProviderForTesting(std::function<QString()> provider)
{
    QMutexLocker locker(&hooks().lock);
    hooks().platformTemporaryDirectory = std::move(provider);
}

void VeskPath::resetTemporaryDirectoryReportForTesting()
{
    temporaryDirectoryReported() = false;
}

void VeskPath::setCurrentDateTimeProviderForTesting(std::function<QDateTime()> provider)
{
    QMutexLocker locker(&hooks().lock);
    hooks().now = std::move(provider);
}
