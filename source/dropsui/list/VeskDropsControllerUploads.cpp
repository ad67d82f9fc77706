// Uploads in the drops list: the row of an upload from start to end, and the
// automatic copy of a new drop's link or content to the clipboard.

#include "dropsui/list/VeskDropsController.h"

#include "dropsui/client/VeskDropRepresentationController.h"
#include "dropsui/client/VeskDropsCollection.h"
#include "dropsui/list/VeskDropCellView.h"
#include "dropsui/list/VeskDropContentMimeData.h"
#include "dropsui/list/VeskDropsListModel.h"
#include "dropsui/list/VeskDropsRecordingState.h"
#include "dropsui/list/VeskDropsTableView.h"
#include "dropsui/list/VeskThumbnailImageView.h"
#include "foundation/DateFormatting.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/controls/VeskProgressBarView.h"
#include "notifications/VeskNotification.h"
#include "notifications/VeskNotificationHost.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/desktop/Pasteboard.h"
#include "service/ServiceReachability.h"
#include "service/VSKAPIv5.h"
#include "service/VeskAccountController.h"
#include "service/VeskSegmentClient.h"
#include "upload/UploadRefusal.h"
#include "upload/UploadURLChecks.h"
#include "upload/VeskPasteboardController.h"
#include "upload/VeskUpload.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>

namespace {
// These strings are looked up in an upload's list of ignored preferences, so they have to match
// what is stored under IgnoredPreferencesKey.
const QString CopyLinkKey = QStringLiteral("copyLinkToClipboard");
const QString ScreenshotActionKey = QStringLiteral("kivraScreenshotAction");

VeskUploadRef uploadOf(const Notification& notification)
{
    // A notification that carries something else yields a null reference, which is why the
    // handlers test it before use.
    return notification.object.value<VeskUploadRef>();
}

QString linkText(const VSKDropRef& drop)
{
    return drop ? drop->shareURL().toString() : QStringLiteral("(null)");
}

// Puts the content on the general clipboard (the clipboard owns it).
void setClipboardContent(QMimeData* content)
{
    // QClipboard takes ownership of the content. Without a clipboard it is deleted here, so in
    // both cases the caller must not touch it after the call.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setMimeData(content, QClipboard::Clipboard);
    else
        delete content;
}

void setProgressOfCell(VeskDropCellView* cell, const std::optional<double>& progress)
{
    // An upload without a progress value is drawn as 0.
    if (cell && cell->progressBar())
        cell->progressBar()->setProgress(float(progress.value_or(0)));
}
} // namespace

bool VeskDropsController::shouldIgnorePreference(const QString& key, const QVariantMap& uploadInfo)
{
    const QVariant ignored = uploadInfo.value(VeskUpload::IgnoredPreferencesKey);
    // A missing entry converts to an empty list, so an upload without such information ignores
    // nothing.
    const QStringList keys = ignored.toStringList();
    return !keys.isEmpty() && keys.contains(key);
}

// ---- Waiting for the service to make the drop

void VeskDropsController::uploadInitiated(const Notification& notification)
{
    const VeskUploadRef upload = uploadOf(notification);
    // An upload that already has its drop needs no waiting row, and one without a uuid could not
    // be found again, since waiting rows are tracked by uuid.
    if (!upload || upload->drop() || upload->uuid().isEmpty())
        return;
    // If the service is known to be waiting, the row appears at once. Otherwise it is delayed, so
    // that an upload whose drop is made quickly goes without a waiting row.
    if (ServiceReachability::shared().isWaiting()) {
        addWaitingRow(upload);
        return;
    }
    QPointer<VeskDropsController> weak(this);
    // Neither the list nor the upload is kept alive by the timer. When it fires, addWaitingRow()
    // tests the state again, because the drop may have arrived or the upload may have ended
    // meanwhile.
    std::weak_ptr<VeskUpload> later = upload;
    Dispatch::afterOnMain(WaitingRowDelayMs, [weak, later] {
        if (const VeskUploadRef record = later.lock(); weak && record)
            weak->addWaitingRow(record);
    });
}

void VeskDropsController::addWaitingRow(const VeskUploadRef& upload)
{
    // Only an upload still waiting for its drop, and only one row per upload
    // (a failed upload being retried keeps its own row).
    if (!drops() || upload->drop() || upload->state() != VeskUpload::StateInitiated ||
        m_waitingRows.contains(upload->uuid()) || drops()->dropForIdentifier(upload->uuid()))
        return;
    // This is a local drop with little more than a creation time, a name and a uuid. The uuid ties
    // it to the upload: removal, failure and the waiting state all find the row by it.
    const VSKDropRef waiting = VSKDrop::initWithDictionary(
        {{QStringLiteral("created_at"),
          DateFormatting::VSKISO8601StringFromDate(QDateTime::currentDateTimeUtc())}});
    waiting->setName(upload->filename());
    waiting->setUuid(upload->uuid());
    waiting->setOriginalFileURL(upload->fileURL());
    waiting->setUploading(true);
    waiting->setUploadProgress(0.0);
    m_waitingRows.insert(upload->uuid());
    Log::info(QStringLiteral("[drop management] waiting row for %1").arg(upload->filename()));
    clearSelection();
    if (m_tableView)
        m_tableView->scrollToTop();
    drops()->addDrop(waiting);
    // The row was just added and may have no widget yet, so making one is requested here.
    if (VeskDropCellView* cell = cellForRow(m_model->rowForDrop(waiting), true)) {
        cell->reloadThumbnail(waiting);
        cell->layoutForUpload();
    }
    showWaitingState();
}

void VeskDropsController::removeWaitingRow(const QString& uuid)
{
    // QSet::remove() tells whether the uuid was there, so uploadStarted() can call this for
    // uploads that never had a waiting row.
    if (!m_waitingRows.remove(uuid) || !drops())
        return;
    if (const VSKDropRef waiting = drops()->dropForIdentifier(uuid); waiting && waiting->slug().isEmpty())
        drops()->removeDrop(waiting);
}

void VeskDropsController::showWaitingState()
{
    if (!drops())
        return;
    const bool waiting = ServiceReachability::shared().isWaiting();
    for (const QString& uuid : std::as_const(m_waitingRows)) {
        const VSKDropRef drop = drops()->dropForIdentifier(uuid);
        // The row's upload layout shows the state of a drop not made yet.
        if (VeskDropCellView* cell = drop ? cellForDrop(drop) : nullptr; cell && !drop->isFailedUpload())
            cell->layoutForUpload();
    }
    // The layout above is refreshed in either state; only the log entry depends on the service
    // being awaited.
    if (waiting && !m_waitingRows.isEmpty())
        Log::info(QStringLiteral("[drop management] %1 upload(s) waiting for the service")
                      .arg(m_waitingRows.size()));
}

void VeskDropsController::uploadCancelled(const Notification& notification)
{
    if (const VeskUploadRef upload = uploadOf(notification))
        removeWaitingRow(upload->uuid());
}

// ---- Upload started

void VeskDropsController::uploadStarted(const Notification& notification)
{
    const VeskUploadRef upload = uploadOf(notification);
    if (!upload)
        return;
    // The drop the service made takes the place of the waiting row.
    removeWaitingRow(upload->uuid());
    const VSKDropRef drop = upload->drop();
    Log::info(QStringLiteral("[drop management] uploadStarted url: %1").arg(linkText(drop)));
    // The upload's own file and name are put on the drop before it enters the list, so the new row
    // can show them right away.
    if (drop) {
        drop->setOriginalFileURL(upload->fileURL());
        drop->setName(upload->filename());
    }
    clearSelection();
    if (drop) {
        // The mark is set before the drop is added, so that its row first appears as an upload and
        // not as a finished drop.
        drop->setUploading(true);
        if (m_tableView)
            m_tableView->scrollToTop();
        drops()->addDrop(drop);
    }

    // An automatic copy needs three things: the upload does not opt out, the user has not copied
    // something else since it was queued, and the preference is on. Without the second test the
    // user's own clipboard content would be lost.
    if (!shouldIgnorePreference(CopyLinkKey, upload->uploadInfo())) {
        if (VeskPasteboardController::userChangedPasteboardSinceUpload(upload.get())) {
            Log::info(QStringLiteral("[drop management] clipboard changed since upload was queued, skipping "
                                     "automatic copy on start, url: %1")
                          .arg(linkText(drop)));
        } else if (drop && VeskPreferences::shouldCopyLink()) {
            const int type = VeskPreferences::copyContentType();
            // Type 0 is copied at the start for every drop, type 1 only for images. Type 2, and
            // type 1 for other content, have to wait for uploadCompleted().
            if (type == 0 || (type == 1 && drop->isImage())) {
                copyAppropriateInformationToClipboardFromDrop(drop, QVariant::fromValue(notification.name));
                // The mark follows the write, here as in uploadCompleted(), so that the
                // application's own copy is the one it records.
                VeskPasteboardController::markAutomaticPasteboardWrite();
            }
        }
    }

    if (!drop)
        return;
    // The list may hold a different object for the same drop than the upload does, so state meant
    // for the list is set on the one it holds.
    const VSKDropRef held = drops()->dropForIdentifier(drop->folderId());
    if (held) {
        held->setUploading(true);
        held->setUploadProgress(upload->progress());
    }

    VeskDropCellView* cell = cellForRow(m_model->rowForDrop(drop), true);
    if (cell) {
        cell->reloadThumbnail(drop);
        // The recording layout needs the HLS preference, a held drop that is streaming or
        // canceled, and no recording being processed. Any other case is an ordinary upload, and
        // only that gets a delayed cancel button.
        if (VeskPreferences::shouldUploadWithHLS() && held && (held->streaming() || held->canceled()) &&
            !VeskDropsRecordingState::isProcessing()) {
            cell->layoutForRecording();
        } else {
            cell->layoutForUpload();
            showCancelButtonLater(drop);
        }
        setProgressOfCell(cell, drop->uploadProgress());
    }

    // Annotation opens already at the start of the upload, without waiting for its end. An upload
    // can opt out through its ignored preferences, and HLS streams are left out.
    if (!shouldIgnorePreference(ScreenshotActionKey, upload->uploadInfo()) && !drop->isHLSStream() &&
        VeskPreferences::screenshotAction() == 1 && upload->uploadActionType() == 0 &&
        (upload->contentType() == 1 || upload->contentType() == 3)) {
        Log::info(QStringLiteral("[drop management] Opening uploaded drop in annotation, url: %1")
                      .arg(linkText(drop)));
        VeskNotification::host().openAnnotate(drop);
        if (auto client = VeskSegmentClient::sharedClient())
            client->trackEventForCurrentUser(QStringLiteral("Native Viewer Launched"),
                                             VeskSegmentEvent::Source::medium(QStringLiteral("auto")));
    }
}

void VeskDropsController::showCancelButtonLater(const VSKDropRef& drop)
{
    QPointer<VeskDropsController> weak(this);
    std::weak_ptr<VSKDrop> weakDrop = drop;
    // The cell is looked up when the timer fires, because rows may have changed by then. An upload
    // that ends within the delay never shows the button.
    Dispatch::afterOnMain(CancelButtonDelayMs, [weak, weakDrop] {
        const VSKDropRef drop = weakDrop.lock();
        if (!weak || !drop || !drop->uploading())
            return;
        if (VeskDropCellView* cell = weak->cellForDrop(drop); cell && cell->cancelButton())
            cell->cancelButton()->show();
    });
}

// ---- Progress

void VeskDropsController::uploadProgressed(const Notification& notification)
{
    const VeskUploadRef upload = uploadOf(notification);
    if (!upload || !upload->drop())
        return;
    QPointer<VeskDropsController> weak(this);
    // The controller is held weakly, but the upload strongly, so its progress can still be read if
    // the call is queued. The value is read when the call runs and not when the notification came
    // in.
    auto apply = [weak, upload] {
        if (!weak || !weak->drops())
            return;
        const VSKDropRef held = weak->drops()->dropForIdentifier(upload->drop()->folderId());
        if (!held)
            return;
        // Progress proves that the upload is running, so a drop not marked as such is marked now;
        // a streaming drop keeps its own state.
        if (!held->uploading() && !held->streaming())
            held->setUploading(true);
        held->setUploadProgress(upload->progress());
        setProgressOfCell(weak->cellForDrop(held), upload->progress());
    };
    // Notifications may arrive on any thread, but the list and its cells belong to the main one.
    // There the update is applied directly, elsewhere it is queued.
    if (Dispatch::isMainThread())
        apply();
    else
        Dispatch::asyncMain(apply);
}

// ---- Completed

void VeskDropsController::uploadCompleted(const Notification& notification)
{
    const VeskUploadRef upload = uploadOf(notification);
    if (!upload || !VeskAccountController::hasValidAccount() || !drops())
        return;
    const VSKDropRef created = upload->drop();
    if (!created)
        return;
    // This can be null when the list does not hold the drop; the paths below either skip such a
    // drop or add it.
    VSKDropRef held = drops()->dropForIdentifier(created->folderId());

    // A favorites list only refreshes a favorite it already holds and never adds a new drop.
    if (m_listType == VeskDropsListTypeFavorites) {
        if (held && held->isFavorite())
            held->updateWithDrop(*created);
        return;
    }
    // From here on only a drops list continues. As other lists can receive the same notification,
    // this also keeps them from repeating the clipboard copy.
    if (m_listType != VeskDropsListTypeDrops)
        return;

    VSKAPIv5::shared().cachePage1Drops();
    // An upload without a source file takes the cache location instead, before that URL is stored
    // on the held drop just below.
    if (upload->fileURL().isEmpty() && held)
        upload->setFileURL(held->prepareCacheURL());
    if (held) {
        held->setOriginalFileURL(upload->fileURL());
        held->setContentType(upload->contentType());
        held->setLocalURL(created->prepareCacheURL());
    }

    const bool ignored = upload->ignoresPreference(CopyLinkKey);
    const bool changed = VeskPasteboardController::userChangedPasteboardSinceUpload(upload.get());
    if (changed)
        Log::info(
            QStringLiteral("[drop management] clipboard changed since upload was queued, skipping automatic "
                           "copy on completion, url: %1")
                .arg(linkText(created)));
    // This completes the choice made in uploadStarted(): type 2 copies the direct URL, and type 1
    // copies the content unless the upload's content type is 1. Type 0 has no branch here, since
    // its copy belongs to the start.
    if (VeskPreferences::shouldCopyLink() && !changed && !ignored) {
        const int type = VeskPreferences::copyContentType();
        if (type == 2) {
            VeskPasteboardController::copyObjectToClipboard(created->directURL().toString());
            VeskPasteboardController::markAutomaticPasteboardWrite();
            VeskNotification::notifyLinkIsReadyToShare(created, 2);
        } else if (type == 1 && upload->contentType() != 1) {
            const QUrl cacheFile = created->prepareCacheURL();
            VeskPasteboardController::copyURLToClipboard(cacheFile);
            // writeContentToPasteboard() reads the drop's local URL, so it has to be set before
            // that call.
            created->setLocalURL(cacheFile);
            writeContentToPasteboard(created);
            VeskPasteboardController::markAutomaticPasteboardWrite();
            VeskNotification::notifyCopyContentWithDropLink(created);
        }
    }

    clearSelection();
    // A drop already in the list is updated in place, which keeps its row and object. Otherwise
    // the created one is added and takes the role of held, so the lines after this work on a drop
    // in either case.
    if (held) {
        held->updateWithDrop(*created);
    } else {
        drops()->addDrop(created);
        held = created;
    }
    held->setUploading(false);
    // No value means that there is no upload to measure, unlike 0.0, which stands for one that has
    // just begun.
    held->setUploadProgress(std::nullopt);
    // A failed upload that was retried is a drop like any other now; the
    // retry banner goes when no failed upload is left.
    held->setIsFailedUpload(false);
    // The scan must follow the clearing of the flag, or this drop would still be counted as
    // failed.
    scanForFailedUploads();
    // The service holds the file now: its thumbnail is asked at once, also
    // when an earlier ask failed.
    VeskThumbnailImageView::forgetFailedLoads(held->thumbnailURL());
    // The cell is set up last, when the marks, the progress and the thumbnail state have their
    // final values.
    if (VeskDropCellView* cell = cellForDrop(held))
        cell->setupForDrop(held);
}

// ---- Failed

VSKDropRef VeskDropsController::failedUploadDropForUpload(const VeskUpload& upload) const
{
    VSKDropRef failed = VSKDrop::initWithDictionary(
        {{QStringLiteral("created_at"),
          DateFormatting::VSKISO8601StringFromDate(QDateTime::currentDateTimeUtc())}});
    failed->setName(upload.filename());
    failed->setIsFailedUpload(true);
    // The location is needed before the uuid is known, because a missing uuid may be recovered
    // from it below.
    failed->setLocalURL(failed->prepareCacheURL());
    QString uuid = upload.uuid();
    if (uuid.isEmpty()) {
        const QUrl local = failed->localURL();
        // If the path is that of a failed upload, its folder name serves as the uuid: for a file
        // at failed/abc/shot.png that is abc. Otherwise a new uuid is generated, so the row never
        // goes without one.
        uuid = UploadURLChecks::isFailedUUID(local) ? QFileInfo(local.toLocalFile()).dir().dirName()
                                                    : VSKAPIv5::generateUUID();
    }
    failed->setUuid(uuid);
    // The location is asked for again now that the uuid is set, so that it belongs to the drop's
    // final identity.
    failed->setLocalURL(failed->prepareCacheURL());
    return failed;
}

void VeskDropsController::uploadFailed(const Notification& notification)
{
    const VeskUploadRef upload = uploadOf(notification);
    if (!upload || !drops())
        return;
    // A waiting row becomes the failed upload's row (found by its uuid below).
    m_waitingRows.remove(upload->uuid());
    Log::info(QStringLiteral("[drop management] Upload failed: %1").arg(upload->description()));
    const VSKDropRef drop = upload->drop();
    // Only a drop the failed upload was creating goes: a failed replacement of
    // its file leaves the drop as it was on the service (its updating mark is
    // already cleared when the failure arrives).
    if (drop && !drop->updating() && !upload->isUpdate()) {
        drops()->removeDrop(drop);
        return;
    }
    // Only replacements of an existing drop's file get here. All marks of the upload are cleared
    // before the cell returns to the normal layout.
    if (drop) {
        drop->setUpdating(false);
        drop->setUploading(false);
        drop->setUploadProgress(std::nullopt);
        if (VeskDropCellView* cell = cellForDrop(drop))
            cell->layoutForDrop();
        return;
    }
    // The service refused to make the drop: nothing is there to retry (the
    // file stays where it was), so its row goes.
    const std::optional<VSKError> error = upload->error();
    const bool refused = error && UploadRefusal::of(*error);
    QList<VSKDropRef> gone;
    bool found = false;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        VeskDropCellView* cell = cellForRow(row);
        const VSKDropRef shown = cell ? cell->drop() : nullptr;
        // Without the test for an empty uuid, an upload lacking one would match every drop that
        // lacks one too.
        if (!shown || upload->uuid().isEmpty() || shown->uuid() != upload->uuid())
            continue;
        found = true;
        if (refused) {
            // Refused rows are only collected here and removed after the loop. Removing row 2 at
            // this point would move row 3 into its place, and the next pass would skip it.
            gone.append(shown);
            continue;
        }
        // The row stays, now as a failed upload. Flag and location are set before the cell is laid
        // out, so that the layout works on the new state.
        shown->setIsFailedUpload(true);
        shown->setLocalURL(shown->prepareCacheURL());
        cell->layoutForFailed();
    }
    for (const VSKDropRef& row : std::as_const(gone))
        drops()->removeDrop(row);
    // A failure that no row shows gets a row of its own. A refused upload gets none, as there is
    // nothing to retry.
    if (!found && !refused)
        drops()->addDrop(failedUploadDropForUpload(*upload));
}

// ---- Clipboard writes

void VeskDropsController::copyAppropriateInformationToClipboardFromDrop(const VSKDropRef& drop,
                                                                        const QVariant&)
{
    // A drop without a share URL is not copied at all, and the preference is tested again here for
    // callers that have not done so.
    if (!drop || !VeskPreferences::shouldCopyLink() || drop->shareURL().isEmpty())
        return;
    VeskDropRepresentationController::sharedController().processRepresentationForDrop(drop);
    const int type = VeskPreferences::copyContentType();
    if (auto client = VeskSegmentClient::sharedClient())
        client->trackEventForCurrentUser(
            QStringLiteral("item_copied"),
            {{QStringLiteral("type"), VeskPasteboardController::copyContentTypeString(type)},
             {QStringLiteral("method"), QStringLiteral("click")}},
            VeskSegmentEvent::Source::ofClass(&VeskDropsController::staticMetaObject));
    // Type 1 wants the content as well, which copyContentData() puts on the clipboard after
    // clearing it.
    if (type == 1)
        copyContentData(drop);
}

void VeskDropsController::copyContentData(const VSKDropRef& drop)
{
    if (!drop)
        return;
    // The cache file once it is there, else the file the drop was made from.
    const QUrl local = drop->localURL();
    // An existing file is required, not just a local URL: at the start of an upload the cache
    // location may be known while nothing has been stored there yet.
    const bool cached = local.isLocalFile() && QFileInfo::exists(local.toLocalFile());
    // The condition groups as (cached or no original) ? local : original. If there is neither a
    // cached file nor an original, the local URL is used although its file is missing, and only an
    // empty one ends the method.
    const QUrl file = cached || drop->originalFileURL().isEmpty() ? local : drop->originalFileURL();
    if (file.isEmpty())
        return;
    VeskPasteboardController::clearClipboard();
    VeskDropContentMimeData* content = VeskDropContentMimeData::forFile(file);
    // When the content cannot be read or has no type, the file's URL is copied in its place, so
    // the clipboard is not left empty after the clearing above. Deleting a null pointer is
    // harmless.
    if (!content || content->contentType().isEmpty()) {
        delete content;
        VeskPasteboardController::copyObjectToClipboard(file);
        Log::error(QStringLiteral("[drop error] Failed to copy content  %1").arg(drop->slug()));
        return;
    }
    // Videos go onto the clipboard as a file URL and not as data. The content object was not
    // handed over, so it is deleted here.
    if (drop->isVideo()) {
        delete content;
        VeskPasteboardController::copyObjectToClipboard(file);
        return;
    }
    // From here on the clipboard owns the content.
    setClipboardContent(content);
}

void VeskDropsController::writeContentToPasteboard(const VSKDropRef& drop)
{
    if (!drop)
        return;
    if (VeskDropCellView* cell = cellForDrop(drop))
        cell->setShouldWriteContentToPasteboard(true);
    VeskPasteboardController::clearClipboard();
    const QUrl file = drop->localURL();
    // The file's URL is written first as a fallback. If usable content follows,
    // setClipboardContent() replaces it; if not, the URL remains.
    VeskPasteboardController::copyObjectToClipboard(file);
    VeskDropContentMimeData* content = VeskDropContentMimeData::forFile(file);
    if (!content)
        return;
    // Content without a type is still owned here and must be deleted before leaving. The
    // notification is sent only when the content itself was handed to the clipboard.
    if (content->contentType().isEmpty()) {
        delete content;
        return;
    }
    setClipboardContent(content);
    VeskNotification::notifyCopyContentWithDropLink(drop);
}
