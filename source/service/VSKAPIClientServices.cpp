/*
 * Fallback behaviour for a client that has no upload pipeline installed. Both transfers drop every
 * argument but the drop and the completion, and end in one shared helper that reports the failure
 * before the start call returns. The browser fallback logs and answers false, and the MIME lookup
 * goes by the extension alone.
 */
#include "service/VSKAPIClientServices.h"

#include "platform/Log.h"

#include <QMimeDatabase>

namespace {

void unavailable(const VSKDropRef& drop, const VSKAPIClientServices::TransferCompletion& completion)
{
    Log::error(QStringLiteral("[drop management] no storage transfer is installed"));
    if (!completion)
        return;
    const PlatformError error{
        QStringLiteral("vesk.error.upload"), 4, {}, QStringLiteral("No storage transfer is available.")};
    // The drop travels with the error because processUpload's transfer callback needs it to clear
    // the uploading flag set before the start.
    completion(drop, VSKError::errorWithError(error, QStringLiteral("VSKAPIClientServices"), true));
}

} // namespace

QString VSKAPIClientServices::determineMimeType(const QString& extension) const
{
    if (extension.isEmpty())
        return QStringLiteral("application/octet-stream");
    // The made-up base name gives the lookup a full file name to match, so "png" is looked up as
    // "file.png" and no file is read. Of several matches the first is taken.
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("file.") + extension);
    return types.isEmpty() ? QStringLiteral("application/octet-stream") : types.first().name();
}

bool VSKAPIClientServices::openDropInBrowser(const VSKDropRef& drop)
{
    Log::info(QStringLiteral("[drop management] no browser opener is installed for %1")
                  .arg(drop ? drop->shareURL().toString() : QString()));
    return false;
}

void VSKAPIClientServices::startMultipartUpload(const QUrl& file, const VSKDropRef& drop,
                                                const QVariantMap& answer, Progress progress,
                                                TransferCompletion completion)
{
    Q_UNUSED(file);
    Q_UNUSED(answer);
    Q_UNUSED(progress);
    unavailable(drop, completion);
}

void VSKAPIClientServices::startFormUpload(const QUrl& file, const QString& fileName, const QString& mimeType,
                                           const VSKDropRef& drop, const QVariantMap& answer,
                                           bool shouldFinalize, Progress progress,
                                           TransferCompletion completion)
{
    Q_UNUSED(file);
    Q_UNUSED(fileName);
    Q_UNUSED(mimeType);
    Q_UNUSED(answer);
    Q_UNUSED(shouldFinalize);
    Q_UNUSED(progress);
    unavailable(drop, completion);
}
