/*
 * Answers yes-or-no questions about upload addresses by looking at the file system, keeping no
 * state. The screenshot test opens the file once and puts its type, attribute and content checks
 * to that descriptor, going from the cheapest proof to the last resort. The failed-uploads test
 * compares resolved folder paths instead.
 */
#include "upload/UploadURLChecks.h"

#include "foundation/VeskPath.h"

#include <QDir>
#include <QFileInfo>

#include <QScopeGuard>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

bool UploadURLChecks::isScreenshot(const QUrl& url)
{
    return url.isLocalFile() && isScreenshotPath(url.toLocalFile());
}

bool UploadURLChecks::isScreenshotPath(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty())
        return false;
    // One open that never follows a link and never waits on a pipe; the
    // checks below are about this very file.
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const auto closeLater = qScopeGuard([fd] { ::close(fd); });
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // A size of 0 asks only for the attribute's length, so an attribute with an empty value counts
    // too.
    if (::fgetxattr(fd, ScreenCaptureAttribute, nullptr, 0) >= 0)
        return true;
    const QString name = QFileInfo(path).fileName();
    if (!name.startsWith(QLatin1String("Screenshot"), Qt::CaseInsensitive) &&
        !name.startsWith(QLatin1String("Screen Shot"), Qt::CaseInsensitive))
        return false;
    unsigned char head[8] = {};
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    static constexpr unsigned char png[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    static constexpr unsigned char jpeg[3] = {0xff, 0xd8, 0xff};
    // The JPEG test needs only 3 bytes, so a short read of 3 to 7 bytes can still match it, while
    // PNG needs all 8.
    return (got >= 8 && std::memcmp(head, png, 8) == 0) || (got >= 3 && std::memcmp(head, jpeg, 3) == 0);
}

bool UploadURLChecks::isNilOrEmpty(const QUrl& url)
{
    return url.isEmpty() || url.toString(QUrl::FullyEncoded).isEmpty();
}

bool UploadURLChecks::isFailedUUID(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    const QFileInfo parent(QFileInfo(url.toLocalFile()).absolutePath());
    // Canonical paths resolve symbolic links on both sides and are empty for folders that do not
    // exist. With /f as the failed folder, /f/a/x.png passes because the parent of /f/a is /f;
    // /f/x.png and /f/a/b/x.png do not.
    const QString failed = QFileInfo(VeskPath::failedUploadsDirectory()).canonicalFilePath();
    const QString folder = parent.canonicalFilePath();
    if (failed.isEmpty() || folder.isEmpty() || !parent.isDir())
        return false;
    // Directly inside the failed-uploads folder, one level down.
    return QFileInfo(folder).absolutePath() == failed && folder != failed;
}
