// Drop creation and replacement for the upload controller: the service makes
// (or takes a new file into) the drop, the record follows the client's
// callbacks, and failures are staged for a retry.
#include "upload/VeskUploadController.h"

#include "dropsui/client/VeskSaveToDiskController.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/VeskPreferences.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/VSKAPIClient.h"
#include "service/VSKAPIv5.h"
#include "upload/TemporaryUploadFolders.h"
#include "upload/UploadNotices.h"
#include "upload/UploadRefusal.h"
#include "upload/VSKS3Manager.h"
#include "upload/VeskFailedUploadController.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

#include <memory>

namespace {
// Compared in startUpdate with the domain of the error and of the error inside it, so it must
// match the reported text exactly.
const QString FileNotFoundDomain = QStringLiteral("com.halvex.OrvaneMacOSX.fileNotFound");

// One run of the client's callbacks: the end is handled once, whatever the
// client or the time limit does afterwards.
struct Attempt
{
    // Set when the service has made the drop; from then on the time limit no longer applies.
    // Updates have no time limit and leave it false.
    bool created = false;
    // Set by whichever end comes first, the client's answer or the time limit; the later one sees
    // it and does nothing.
    bool finished = false;
};

// True only for an existing local file; folders, missing paths and remote addresses give false.
bool fileExists(const QUrl& url)
{
    return url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile();
}

VSKError timedOutError()
{
    PlatformError error{PlatformError::UrlDomain,
                        PlatformError::UrlTimedOut,
                        {},
                        QStringLiteral("The service did not create the drop in time.")};
    VSKError wrapped =
        VSKError::errorWithError(error, VSKError::location(__FILE__, __func__, __LINE__), true);
    // The wrapper's texts are replaced because uploadDidFail shows the error's own title and
    // message when they are not empty.
    wrapped.setTitle(QStringLiteral("Upload failed. Click to retry."));
    wrapped.setMessage(QStringLiteral("The service did not answer in time."));
    return wrapped;
}

// Handed to completions when checkForValidAccount has answered false; the user has already had the
// notice by then.
VSKError noAccountError()
{
    return VSKError::errorWithError(VSKAPIv5::errorForAPIErrorWithApiError(8),
                                    VSKError::location(__FILE__, __func__, __LINE__));
}
} // namespace

void VeskUploadController::createDropWithUpload(const VeskUploadRef& upload)
{
    createDropWithUpload(upload, CallbackWhenCreated, {});
}

void VeskUploadController::createDropWithUpload(const VeskUploadRef& upload, DropCompletion completion)
{
    createDropWithUpload(upload, CallbackWhenCreated, std::move(completion));
}

// The other overloads end here. The account test and the uuid are dealt with on the caller's
// thread, then startCreation runs on the main thread. A null record is ignored without calling the
// completion.
void VeskUploadController::createDropWithUpload(const VeskUploadRef& upload, int callbackTiming,
                                                DropCompletion completion)
{
    if (!upload)
        return;
    VeskFailedUploadController::sharedController().cleanQueue();
    if (!checkForValidAccount()) {
        if (completion) {
            const VSKError error = noAccountError();
            // Posted to the main thread because the caller may be on another one, while
            // completions are promised there.
            Dispatch::onMainThread([completion, error] { completion(nullptr, error); });
        }
        return;
    }
    // The uuid names the temporary folder, goes to the service with the request and lets a
    // cancellation find a record that has no drop yet, so it must be set before creation starts. A
    // record that already has one keeps it.
    if (upload->uuid().isEmpty())
        upload->setUuid(VSKAPIv5::generateUUID());
    Dispatch::onMainThread(this, [this, upload, callbackTiming, completion] {
        startCreation(upload, callbackTiming, completion);
    });
}

bool VeskUploadController::writeUploadDataToTemporaryFile(const VeskUploadRef& upload)
{
    // One private folder per upload, so two uploads of one name never meet.
    const QString name = VSKDrop::safePathComponent(upload->filename());
    const QString folder = TemporaryUploadFolders::folderForUpload(upload->uuid());
    if (name.isEmpty() || folder.isEmpty() || !QDir().mkpath(folder)) {
        Log::error(QStringLiteral("[upload] cannot prepare a file for %1").arg(upload->filename()));
        return false;
    }
    const QString path = QDir(folder).filePath(name);
    // QSaveFile writes beside the target and moves the result into place on commit, so a failed
    // write leaves no half-written file under the final name.
    QSaveFile file(path);
    const QByteArray data = upload->fileData();
    // A short write counts as a failure, just like a failed open or commit.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        Log::error(QStringLiteral("[upload] cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    // Only a committed file is put into the record; after a failure its address stays as it was.
    upload->setFileURL(QUrl::fromLocalFile(path));
    return true;
}

// Action 2 hands the record to the thumbnail and action 1 opens a placeholder drop in the editor;
// other values do nothing. Both callbacks are installed from outside and may be empty, so each is
// tested before use.
void VeskUploadController::carryOutScreenshotAction(const VeskUploadRef& upload)
{
    switch (VeskPreferences::screenshotAction()) {
    case 2:
        if (showThumbnailForUpload)
            showThumbnailForUpload(upload);
        break;
    case 1: {
        // The service's drop does not exist yet. The placeholder carries the record's uuid, so
        // cancelling it still finds the waiting record in cancelUploadForDrop.
        VSKDropRef placeholder = VSKDrop::create();
        placeholder->setName(upload->filename());
        placeholder->setUuid(upload->uuid());
        if (upload->fileURL().isEmpty() && !upload->fileData().isNull())
            writeUploadDataToTemporaryFile(upload);
        placeholder->setOriginalFileURL(upload->fileURL());
        placeholder->setFileURL(upload->fileURL());
        if (upload->uploadActionType() != 2) {
            if (openInAnnotationEditor)
                openInAnnotationEditor(placeholder);
            AnalyticsReporter::shared().trackEvent(QStringLiteral("Native Viewer Launched"), {},
                                                   QStringLiteral("auto"));
        }
        break;
    }
    default:
        break;
    }
}

// Lists the record, makes sure its bytes are in a file, starts the local copy, then asks the
// service for the drop. The three callbacks and the timer share one Attempt: created links the
// drop to the record, progress updates its bytes, and finished or the time limit leads to
// handleCreationFinished.
void VeskUploadController::startCreation(const VeskUploadRef& upload, int callbackTiming,
                                         DropCompletion completion)
{
    // Listed first: the callbacks hold the record only weakly, and the list is what keeps it alive
    // while the upload runs.
    addUpload(upload);
    // Tests for null rather than empty bytes, so data that is present but zero bytes long still
    // gets its file.
    if (!fileExists(upload->fileURL()) && upload->fileURL().isEmpty() && !upload->fileData().isNull())
        writeUploadDataToTemporaryFile(upload);
    // The drop's local copy, made off the main thread (a recording can be large).
    if (fileExists(upload->fileURL())) {
        // Copied out here so that the background task never touches the record, which belongs to
        // the main thread.
        const QUrl file = upload->fileURL();
        const QString name = upload->filename();
        const QString uuid = upload->uuid();
        VeskSaveToDiskController* cache = &VeskSaveToDiskController::sharedController();
        Dispatch::background(
            [cache, file, name, uuid] { cache->saveFileToDiskWith(file, true, name, uuid); });
    }

    auto attempt = std::make_shared<Attempt>();
    std::weak_ptr<VeskUpload> weak = upload;
    QPointer<VeskUploadController> self(this);

    const auto created = [self, weak, attempt, callbackTiming, completion](VSKDropRef drop, QVariantMap) {
        // The client's callbacks are moved to the main thread before they look at the record, the
        // attempt or the controller.
        Dispatch::onMainThread([self, weak, attempt, callbackTiming, completion, drop] {
            // A drop that arrives after the time limit is ignored here, because the attempt is
            // already finished.
            auto record = weak.lock();
            if (!self || !record || attempt->finished || !drop)
                return;
            // Set before the cancellation test, so the time limit cannot also fail an upload that
            // was cancelled while being created.
            attempt->created = true;
            // remove() is both test and clean-up: it answers true only if the record was cancelled
            // while it had no drop. The new drop is then cancelled and deleted, and neither the
            // record nor the completion hears of it here.
            if (self->m_cancelledBeforeCreation.remove(record.get())) {
                Log::info(QStringLiteral("[Upload] Deleting %1, cancelled while it was being created")
                              .arg(drop->name()));
                VSKAPIClient::sharedClient().cancelUploadForDrop(drop);
                VSKAPIClient::sharedClient().deleteDrop(drop, [](std::optional<PlatformError>) {});
                return;
            }
            if (self->didCreateDrop)
                self->didCreateDrop(drop);
            // The drop is attached before the state changes, so listeners to StateUploading can
            // use it.
            record->setDrop(drop);
            drop->setContentType(record->contentType());
            record->setState(VeskUpload::StateUploading);
            if (callbackTiming == CallbackWhenCreated && completion)
                completion(drop, std::nullopt);
        });
    };
    const auto progress = [weak](qint64 written, qint64 total) {
        Dispatch::onMainThread([weak, written, total] {
            if (auto record = weak.lock())
                record->updateProgressWithBytesWritten(written, total);
        });
    };
    const auto finished = [self, weak, attempt, callbackTiming, completion](VSKDropRef drop,
                                                                            std::optional<VSKError> error) {
        Dispatch::onMainThread([self, weak, attempt, callbackTiming, completion, drop, error] {
            if (!self || attempt->finished)
                return;
            // Set even when the record is gone, so a later end is ignored as well. In that case
            // the completion is not called.
            attempt->finished = true;
            auto record = weak.lock();
            if (!record) {
                Log::error(QStringLiteral("[createDropWithUpload] upload is nil"));
                return;
            }
            self->handleCreationFinished(record, callbackTiming, completion, drop, error);
        });
    };

    // The service must make the drop within the time limit; otherwise the
    // request is cancelled and the upload fails (and is kept for a retry).
    QTimer::singleShot(m_creationTimeLimitMs, this, [self, weak, attempt, callbackTiming, completion] {
        auto record = weak.lock();
        if (!self || !record || attempt->created || attempt->finished)
            return;
        // Must come before the cancel call below. The client's answer to that cancel is then
        // ignored, and the upload ends as a failure that can be retried instead of as a
        // cancellation.
        attempt->finished = true;
        Log::error(QStringLiteral("[upload] the service did not create the drop for %1 in time")
                       .arg(record->filename()));
        // There is no drop to cancel yet, so one is built with the uuid that was sent with the
        // request.
        VSKDropRef pending = VSKDrop::create();
        pending->setUuid(record->uuid());
        pending->setName(record->filename());
        VSKAPIClient::sharedClient().cancelUploadForDrop(pending);
        self->handleCreationFinished(record, callbackTiming, completion, nullptr, timedOutError());
    });

    // The service takes no empty content type: a record without MIME type
    // (texts, recordings) sends the one of its name's extension.
    QString mimeType = upload->mimeType();
    // The suffix is what follows the last dot: "note.txt" is looked up as "txt", and "logs.tar.gz"
    // as "gz".
    if (mimeType.isEmpty())
        mimeType = VSKS3Manager::determineMimeType(QFileInfo(upload->filename()).suffix());
    VSKAPIClient::sharedClient().createDropWithFile(upload->fileURL(), upload->uploadActionType(),
                                                    upload->filename(), mimeType, upload->uuid(), created,
                                                    progress, finished);
    // The thumbnail panel or the editor is made while the call is on its way;
    // its answer comes through the event loop, after them.
    if (upload->contentType() == VeskUpload::ContentImage)
        carryOutScreenshotAction(upload);
}

// The single end of a creation, whether cancelled, failed or stored. After a cancellation or
// failure the completion runs whatever the timing, so a caller using CallbackWhenCreated can first
// get the drop and later a second call.
void VeskUploadController::handleCreationFinished(const VeskUploadRef& upload, int callbackTiming,
                                                  const DropCompletion& completion, const VSKDropRef& drop,
                                                  const std::optional<VSKError>& error)
{
    // The set holds bare addresses. One left behind could match a later record made at the same
    // address, which would then be taken for cancelled.
    m_cancelledBeforeCreation.remove(upload.get());
    if (error && isCancellation(error)) {
        // The record was marked cancelled by whoever cancelled it; nothing is staged.
        if (completion)
            completion(nullptr, std::nullopt);
        // cancelUploadForDrop has usually set this state already; cancelAllUploadsWithCompletion
        // leaves it to this line.
        if (m_uploads.contains(upload) && upload->state() != VeskUpload::StateCancelled)
            upload->setState(VeskUpload::StateCancelled);
        return;
    }
    if (error) {
        if (completion)
            completion(drop, error);
        addToFailedUpload(upload, drop, error);
        return;
    }
    QPointer<VeskUploadController> self(this);
    // The record may have been a retry, so it leaves the failed store before it is marked
    // completed. The lambda holds the record strongly, keeping it alive until the store has
    // answered.
    VeskFailedUploadController::sharedController().removeFromFailedUploadsIfNeccesary(
        upload, [self, upload, drop, callbackTiming, completion](std::optional<QString>) {
            upload->setDrop(drop);
            // Takes the record off the running list through onStateChanged, before a completion
            // waiting for storage runs.
            upload->setState(VeskUpload::StateCompleted);
            if (callbackTiming == CallbackWhenStored && completion)
                completion(drop, std::nullopt);
        });
}

void VeskUploadController::updateDropWithUpload(const VeskUploadRef& upload)
{
    updateDropWithUpload(upload, true, {});
}

// With updateState false the record is not moved to StateUploading; the states that end the update
// are set either way. A null record is ignored without calling the completion.
void VeskUploadController::updateDropWithUpload(const VeskUploadRef& upload, bool updateState,
                                                UpdateCompletion completion)
{
    if (!upload)
        return;
    VeskFailedUploadController::sharedController().cleanQueue();
    if (!checkForValidAccount()) {
        if (completion)
            Dispatch::onMainThread([completion] { completion(false, noAccountError()); });
        return;
    }
    Dispatch::onMainThread(
        this, [this, upload, updateState, completion] { startUpdate(upload, updateState, completion); });
}

void VeskUploadController::startUpdate(const VeskUploadRef& given, bool updateState,
                                       UpdateCompletion completion)
{
    // Staging may hand back a different record from the one given, so everything below must use
    // upload and not given.
    const VeskUploadRef upload =
        VeskFailedUploadController::conditionallyStageFailedUploadInTempFolder(given);
    addUpload(upload);
    upload->setIsUpdate(true);
    if (upload->fileURL().isEmpty() && !upload->fileData().isNull())
        writeUploadDataToTemporaryFile(upload);

    auto attempt = std::make_shared<Attempt>();
    std::weak_ptr<VeskUpload> weak = upload;
    QPointer<VeskUploadController> self(this);

    const auto created = [weak, updateState](VSKDropRef drop, QVariantMap) {
        Dispatch::onMainThread([weak, updateState, drop] {
            auto record = weak.lock();
            if (!record || !drop)
                return;
            record->setDrop(drop);
            if (updateState)
                record->setState(VeskUpload::StateUploading);
        });
    };
    const auto progress = [weak](qint64 written, qint64 total) {
        Dispatch::onMainThread([weak, written, total] {
            if (auto record = weak.lock())
                record->updateProgressWithBytesWritten(written, total);
        });
    };
    // Handles the four ends of an update: cancelled, file not found, failed and stored. In the
    // first three the completion runs before the record's state changes; in the last it runs
    // after.
    const auto finished = [self, weak, attempt, completion](VSKDropRef answered,
                                                            std::optional<VSKError> error) {
        Dispatch::onMainThread([self, weak, attempt, completion, answered, error] {
            auto record = weak.lock();
            if (!self || !record || attempt->finished)
                return;
            attempt->finished = true;
            // An answer may come without a drop, in which case the one already on the record is
            // used.
            const VSKDropRef drop = answered ? answered : record->drop();
            // Cleared at every end. A drop left marked as updating would be skipped by the
            // deletion in cancelAllUploadsWithCompletion.
            if (drop)
                drop->setUpdating(false);
            if (isCancellation(error)) {
                if (completion)
                    completion(false, std::nullopt);
                // A record cancelled through cancelUploadForDrop has already left the list and is
                // not marked again.
                if (self->m_uploads.contains(record))
                    record->setState(VeskUpload::StateCancelled);
                return;
            }
            // The missing-file domain can sit on the error itself or on the one it wraps, so both
            // are tested.
            const std::optional<PlatformError> inner = error ? error->error() : std::nullopt;
            if (error &&
                ((inner && inner->domain == FileNotFoundDomain) || error->domain() == FileNotFoundDomain)) {
                if (completion)
                    completion(false, error);
                record->setError(error);
                // With the file gone a retry has nothing to send, so the record is not staged.
                // StateNone is not one of the states onStateChanged removes, hence the explicit
                // removal below.
                record->setState(VeskUpload::StateNone);
                // A record left in state 0 would keep the status item busy forever.
                self->removeUpload(record);
                if (drop)
                    drop->setIsFailedUpload(true);
                UploadNotices::error(QStringLiteral("Could not find file..."),
                                     QStringLiteral("The file or data specified could not be found..."),
                                     QStringLiteral("orvane://flyout"));
                return;
            }
            if (error) {
                if (completion)
                    completion(false, error);
                // The error is stored first, because uploadDidFail reads its title and message
                // from the record.
                record->setError(error);
                record->setState(VeskUpload::StateFailed);
                // The drop keeps its file on the service; only a failure a
                // retry can mend marks it as a failed upload.
                if (drop && !UploadRefusal::of(*error))
                    drop->setIsFailedUpload(true);
                // Staged before uploadDidFail, the same order as in addToFailedUpload.
                VeskFailedUploadController::sharedController().addFailedUpload(record);
                self->uploadDidFail(record);
                return;
            }
            VeskFailedUploadController::sharedController().removeFromFailedUploadsIfNeccesary(
                record, [record, drop, completion](std::optional<QString>) {
                    // Clears the mark that an earlier failed attempt may have left on the drop.
                    if (drop)
                        drop->setIsFailedUpload(false);
                    record->setDrop(drop);
                    record->setState(VeskUpload::StateCompleted);
                    if (completion)
                        completion(true, std::nullopt);
                });
        });
    };
    // An editor's save is told by its window alone: no notice of the client's.
    VSKAPIClient::sharedClient().updateDropWithFile(upload->fileURL(), upload->filename(), upload->drop(),
                                                    created, progress, finished,
                                                    upload->isFailureToldByWindow());
}
