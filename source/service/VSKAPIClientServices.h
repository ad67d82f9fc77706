#pragma once

#include "drops/VSKDrop.h"
#include "service/VSKError.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

// What the older REST client needs of the upload pipeline and the drops list:
// the two transfers to object storage and their cancellation, the drop cache,
// the recovery copy, thumbnails, branding of names and MIME types. The upload
// subsystem installs its implementation (VSKAPIClient::setServices). The
// defaults keep names and guess MIME types from the extension, do nothing for
// the cache, thumbnails, recovery copies and the browser (they log), and fail
// every transfer at once
// with a clear error, so that nothing waits for a pipeline that is not there.
class VSKAPIClientServices
{
public:
    using Progress = std::function<void(qint64 bytesWritten, qint64 totalBytes)>;
    using TransferCompletion = std::function<void(VSKDropRef drop, std::optional<VSKError> error)>;

    virtual ~VSKAPIClientServices() = default;

    virtual QString addKivraBrandingIfNeeded(const QString& name) const { return name; }
    // The MIME type for a file name extension.
    virtual QString determineMimeType(const QString& extension) const;
    // The drop of the main list whose slug or uuid is the identifier.
    virtual VSKDropRef dropForIdentifier(const QString& identifier) const
    {
        Q_UNUSED(identifier);
        return {};
    }
    virtual void saveRecoveryFile(const VSKDropRef& drop) { Q_UNUSED(drop); }
    // Main thread. True when the browser was asked to open the drop's page.
    virtual bool openDropInBrowser(const VSKDropRef& drop);
    virtual void cacheThumbnail(const QUrl& file, const VSKDropRef& drop)
    {
        Q_UNUSED(file);
        Q_UNUSED(drop);
    }
    virtual void copyDropToCache(const VSKDropRef& drop, const QUrl& file)
    {
        Q_UNUSED(drop);
        Q_UNUSED(file);
    }

    // Presigned multipart upload of the file; the answer is the whole create
    // (or update) answer.
    virtual void startMultipartUpload(const QUrl& file, const VSKDropRef& drop, const QVariantMap& answer,
                                      Progress progress, TransferCompletion completion);
    // Storage form upload through the job queue.
    virtual void startFormUpload(const QUrl& file, const QString& fileName, const QString& mimeType,
                                 const VSKDropRef& drop, const QVariantMap& answer, bool shouldFinalize,
                                 Progress progress, TransferCompletion completion);
    // Each answers whether it cancelled something.
    virtual bool cancelFormUpload(const VSKDropRef& drop)
    {
        Q_UNUSED(drop);
        return false;
    }
    virtual bool cancelMultipartUpload(const QString& uuid)
    {
        Q_UNUSED(uuid);
        return false;
    }
};
