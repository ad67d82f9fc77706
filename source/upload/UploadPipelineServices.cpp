/*
 * Connects the REST client's service interface to the parts of the application that do the work,
 * holding no state of its own. Transfers go to the shared form or multipart manager, with the drop
 * as the common thread: the multipart manager gets the upload record belonging to it, the form
 * manager the drop itself. Cache and thumbnail work is moved to the main thread first, while the
 * other calls run on whichever thread the client uses.
 */
#include "upload/UploadPipelineServices.h"

#include "dropsui/client/DropsController.h"
#include "dropsui/client/LocalThumbnailCache.h"
#include "dropsui/client/VeskDropMenuManager.h"
#include "dropsui/client/VeskDropsCollection.h"
#include "dropsui/client/VeskSaveToDiskController.h"
#include "platform/Dispatch.h"
#include "platform/desktop/DesktopOpener.h"
#include "upload/MultipartUploadManager.h"
#include "upload/S3UploadManager.h"
#include "upload/VSKS3Manager.h"
#include "upload/VeskUpload.h"

#include <QFileInfo>

QString UploadPipelineServices::addKivraBrandingIfNeeded(const QString& name) const
{
    return VeskUpload::addKivraBrandingIfNeeded(name);
}

QString UploadPipelineServices::determineMimeType(const QString& extension) const
{
    return VSKS3Manager::determineMimeType(extension);
}

void UploadPipelineServices::startMultipartUpload(const QUrl& file, const VSKDropRef& drop,
                                                  const QVariantMap& answer, Progress progress,
                                                  TransferCompletion completion)
{
    MultipartUploadManager::shared().uploadFileWithFileURL(file, VeskUpload::uploadForDrop(drop), answer,
                                                           std::move(progress), std::move(completion));
}

void UploadPipelineServices::startFormUpload(const QUrl& file, const QString& fileName,
                                             const QString& mimeType, const VSKDropRef& drop,
                                             const QVariantMap& answer, bool shouldFinalize,
                                             Progress progress, TransferCompletion completion)
{
    // The form manager answers with a loosely typed result, but the client's completion expects a
    // drop, so the lambda translates. A result such as the text "success" holds no drop, and the
    // caller's own drop is passed on instead; the same happens beside an error.
    S3UploadManager::shared().uploadFileToS3WithFileURL(
        file, fileName, mimeType, drop, answer, shouldFinalize, std::move(progress),
        [drop, completion](QVariant result, std::optional<VSKError> error) {
            if (!completion)
                return;
            // A finalised upload answers with the drop as the service now has it.
            const VSKDropRef finished =
                result.canConvert<VSKDropRef>() ? result.value<VSKDropRef>() : VSKDropRef();
            completion(finished ? finished : drop, error);
        });
}

bool UploadPipelineServices::cancelFormUpload(const VSKDropRef& drop)
{
    // Form uploads are looked up by the drop's slug, multipart uploads below by a uuid, so the two
    // cancel calls are not interchangeable.
    return VSKS3Manager::sharedClient().cancelUploadForDrop(drop);
}

bool UploadPipelineServices::cancelMultipartUpload(const QString& uuid)
{
    return MultipartUploadManager::shared().cancelUploadFor(uuid);
}

VSKDropRef UploadPipelineServices::dropForIdentifier(const QString& identifier) const
{
    // The collection may be absent, in which case the answer is an empty reference, so callers
    // must test it.
    const auto* drops = DropsController::shared().drops();
    return drops ? drops->dropForIdentifier(identifier) : VSKDropRef();
}

void UploadPipelineServices::saveRecoveryFile(const VSKDropRef& drop)
{
    // The version the upload replaces: the drop's cached file, kept as
    // "<slug>_<n>" for the viewer's Version History (nothing while the drop
    // has no earlier file here).
    if (!drop || drop->slug().isEmpty())
        return;
    const QUrl cached = drop->prepareCacheURL();
    // A cache address alone proves nothing, so the file must exist as a regular file before a
    // recovery copy is asked for.
    if (cached.isLocalFile() && QFileInfo(cached.toLocalFile()).isFile())
        VeskSaveToDiskController::sharedController().saveRecoveryFileToDiskWith(cached, drop->slug());
}

void UploadPipelineServices::copyDropToCache(const VSKDropRef& drop, const QUrl& file)
{
    Dispatch::onMainThread([drop, file] { DropsController::shared().copyDropToCache(drop, file); });
}

void UploadPipelineServices::cacheThumbnail(const QUrl& file, const VSKDropRef& drop)
{
    Dispatch::onMainThread([file, drop] { LocalThumbnailCache::cacheThumbnail(file, drop); });
}

bool UploadPipelineServices::openDropInBrowser(const VSKDropRef& drop)
{
    // Kivra opens a finished upload's page by itself; its link is on the
    // clipboard already, so a desktop without a browser is no news then.
    const DesktopOpener::QuietFailures quiet;
    // The guard above is a named local so that it lives until this call has returned; a temporary
    // would end before the browser is tried.
    return VeskDropMenuManager::sharedManager().viewDropInBrowser(drop, nullptr);
}
