#include "UploadURLChecks.h"

#include "VeskPath.h"

#include <QDir>
#include <QFileInfo>

#include <sys/xattr.h>

bool UploadURLChecks::isScreenshot(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    const QByteArray path = QFile::encodeName(url.toLocalFile());
    return ::getxattr(path.constData(), ScreenCaptureAttribute, nullptr, 0) >= 0;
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
    const QString failed = QFileInfo(VeskPath::failedUploadsDirectory()).canonicalFilePath();
    const QString folder = parent.canonicalFilePath();
    if (failed.isEmpty() || folder.isEmpty() || !parent.isDir())
        return false;
    // Directly inside the failed-uploads folder, one level down.
    return QFileInfo(folder).absolutePath() == failed && folder != failed;
}
