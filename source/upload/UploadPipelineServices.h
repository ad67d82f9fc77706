#pragma once

#include "service/VSKAPIClientServices.h"

// The upload pipeline's side of the older REST client: names are branded as
// upload records brand them, files go to object storage through the form
// upload job or the presigned multipart upload, and both can be cancelled; a
// new drop opens in the browser when the settings ask for it.
// Installed by the upload controller when it is made.
class UploadPipelineServices final : public VSKAPIClientServices
{
public:
    QString addKivraBrandingIfNeeded(const QString& name) const override;
    QString determineMimeType(const QString& extension) const override;
    void startMultipartUpload(const QUrl& file, const VSKDropRef& drop, const QVariantMap& answer,
                              Progress progress, TransferCompletion completion) override;
    void startFormUpload(const QUrl& file, const QString& fileName, const QString& mimeType,
                         const VSKDropRef& drop, const QVariantMap& answer, bool shouldFinalize,
                         Progress progress, TransferCompletion completion) override;
    bool cancelFormUpload(const VSKDropRef& drop) override;
    bool cancelMultipartUpload(const QString& uuid) override;
    VSKDropRef dropForIdentifier(const QString& identifier) const override;
    void saveRecoveryFile(const VSKDropRef& drop) override;
    void copyDropToCache(const VSKDropRef& drop, const QUrl& file) override;
    // The row of the upload shows the file's own picture at once.
    void cacheThumbnail(const QUrl& file, const VSKDropRef& drop) override;
    // Through the drop menu's opener: the drop's page on the service, signed in.
    bool openDropInBrowser(const VSKDropRef& drop) override;
};
