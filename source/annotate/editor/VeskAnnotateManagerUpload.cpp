/*
 * Sends an editor window's annotated file to the service and brings the outcome back to the open
 * windows. uploadFile finds the window's entry on a background thread and returns to the main
 * thread for startUpload, which either updates the drop the service holds or creates a new one.
 * The outcome travels two ways: through the caller's completion, and through notifications whose
 * upload is matched to windows by folder id. Both ways depend on m_currentOpenedDrops, which stays
 * on the main thread; the background step sees only a copy.
 */
#include "annotate/editor/VeskAnnotateManager.h"

#include "annotate/canvas/Document.h"
#include "annotate/editor/AnnotateWindowController.h"
#include "foundation/AnalyticsReporter.h"
#include "mainwindow/OverlayViewController.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/VSKAPIv5.h"
#include "upload/VeskUpload.h"
#include "upload/VeskUploadController.h"

#include <QPointer>

namespace {
// Upload action types of the editor's uploads, and the one of edited videos,
// whose completion the editor leaves to the video editor.
constexpr quint64 AnnotatedImageAction = 2;
constexpr quint64 AnnotatedGifAction = 6;
constexpr quint64 LinkOnlyAction = 1;
constexpr quint64 VideoEditAction = 4;
// Content types of the editor's uploads: a still picture or an animated GIF.
constexpr quint64 AnnotatedImageContent = 1;
constexpr quint64 AnnotatedGifContent = 2;
} // namespace

void VeskAnnotateManager::uploadFile(const QUrl& fileURL, const QString& name, Document* document,
                                     AnnotateWindowController* window, const std::function<void()>& onStart,
                                     const QVariantMap& uploadInfo, int callbackTiming,
                                     const UploadCompletion& completion)
{
    // The start block runs before the window is looked up, so it runs even when nothing is sent
    // afterwards.
    if (onStart)
        onStart();
    const bool hasGraphics = document && !document->graphics().isEmpty();
    AnalyticsReporter::shared().trackEvent(QStringLiteral("Annotations save"),
                                           {{QStringLiteral("Annotations"), hasGraphics}},
                                           QStringLiteral("button"));

    // The background step looks the window up in a copy taken here, so the
    // list may change meanwhile; what touches the upload goes back to the main
    // thread.
    const QList<Entry> entries = m_currentOpenedDrops;
    const QPointer<AnnotateWindowController> weakWindow(window);
    // Serves only for comparing addresses on the background thread and is not dereferenced there;
    // weakWindow tells later whether the window still exists.
    const AnnotateWindowController* key = window;
    const QPointer<Document> weakDocument(document);
    QPointer<VeskAnnotateManager> self(this);
    Dispatch::background([=] {
        std::optional<Entry> found;
        // There is no early exit: if the window were listed twice, the last entry would win.
        for (const Entry& entry : entries)
            if (entry.window.data() == key)
                found = entry;
        // On this path the completion is not called, as the header states for a window that is no
        // longer open.
        if (!found) {
            Log::warning(QStringLiteral("[annotate] upload for a window that is not open: nothing sent"));
            return;
        }
        const Entry entry = *found;
        Dispatch::onMainThread([=] {
            // The window or its document may have gone while the lookup ran, so they are tested
            // again here, on the main thread, right before startUpload uses them.
            if (self && weakWindow && weakDocument)
                self->startUpload(fileURL, name, weakDocument, weakWindow, entry, uploadInfo, callbackTiming,
                                  completion);
        });
    });
}

// Runs on the main thread with a live document and window, which uploadFile has just tested;
// neither is checked for null here. The entry is a copy, but its drop is the shared object, so
// renaming it is seen by the other holders.
void VeskAnnotateManager::startUpload(const QUrl& fileURL, const QString& name, Document* document,
                                      const QPointer<AnnotateWindowController>& window, const Entry& entry,
                                      const QVariantMap& uploadInfo, int callbackTiming,
                                      const UploadCompletion& completion)
{
    VeskUploadRef upload = VeskUpload::uploadForFile(fileURL);
    // With a known drop, the upload made from the file is replaced by one made from the drop. The
    // new name is set on the drop first, and the file URL and upload info are then set on
    // whichever upload was kept.
    if (entry.drop) {
        entry.drop->setName(name);
        upload = VeskUpload::uploadForDrop(entry.drop);
    }
    upload->setFileURL(fileURL);
    upload->setUploadInfo(uploadInfo);
    if (entry.drop)
        upload->setUuid(entry.drop->uuid());
    // The action follows the drop and the content follows the document. A GIF drop with an
    // animated document gives action 6 and content 2, a still pair gives 2 and 1; without a drop
    // the action is 2 whatever the document is.
    upload->setUploadActionType(entry.drop && entry.drop->isGif() ? AnnotatedGifAction
                                                                  : AnnotatedImageAction);
    upload->setContentType(document->documentType() == Document::AnimatedGif ? AnnotatedGifContent
                                                                             : AnnotatedImageContent);

    // The completion reaches only a window that is still open.
    const auto deliver = [this, window, completion](const VSKDropRef& drop,
                                                    const std::optional<VSKError>& error) {
        // The guarded pointer covers a destroyed window; the search of the list below covers one
        // that still exists but has already been taken off it.
        if (!completion || !window)
            return;
        const bool open = std::any_of(m_currentOpenedDrops.cbegin(), m_currentOpenedDrops.cend(),
                                      [&window](const Entry& each) { return each.window == window; });
        if (open)
            completion(drop, error);
    };

    // Updating takes all three: a drop, a slug and a document not marked as created from annotate.
    // With that mark the file goes out as a new drop even when a slug is present.
    if (entry.drop && !entry.drop->slug().isEmpty() && !document->createdFromAnnotate()) {
        // A new version of a drop the service holds.
        const VSKDropRef drop = entry.drop;
        // The window tells how the save failed (annotationUploadFailed).
        upload->setFailureToldByWindow(true);
        VeskUploadController::sharedController().updateDropWithUpload(
            upload, true, [deliver, upload, drop, name](bool success, const std::optional<VSKError>& error) {
                if (!success) {
                    // A failure keeps its error (the window shows it and stays
                    // edited); only a cancellation hands over neither.
                    if (error)
                        deliver(drop, error);
                    else
                        deliver(nullptr, std::nullopt);
                    return;
                }
                // The file is up by now and the name follows in a second request. If only that
                // request fails, the completion still gets the updated drop, together with the
                // rename error.
                const VSKDropRef updated = upload->drop() ? upload->drop() : drop;
                VSKAPIv5::shared().updateDropWithDrop(
                    updated, name,
                    [deliver, updated](std::optional<QVariantMap>, std::optional<PlatformError> renameError) {
                        // deliver reads the list of open windows and the completion is promised on
                        // the main thread, hence the hop.
                        Dispatch::onMainThread([deliver, updated, renameError] {
                            if (renameError)
                                deliver(updated,
                                        VSKError::errorWithError(
                                            renameError, VSKError::location(__FILE__, __func__, __LINE__)));
                            else
                                deliver(updated, std::nullopt);
                        });
                    },
                    true);
            });
        return;
    }

    // A new drop: it needs a uuid before the service makes it.
    if (window->drop() && window->drop()->uuid().isEmpty()) {
        const QString uuid = VSKAPIv5::generateUUID();
        // The same uuid goes on the window's drop and on the upload. Outcomes are matched by
        // folder id, which is the uuid when there is one, so differing values would leave the
        // window without its notification.
        window->drop()->setUuid(uuid);
        upload->setUuid(uuid);
    }
    // callbackTiming matters only for a new drop; the update above does not use it.
    VeskUploadController::sharedController().createDropWithUpload(
        upload, callbackTiming,
        [deliver](VSKDropRef drop, std::optional<VSKError> error) { deliver(drop, error); });
}

// ---- The uploads' outcomes

void VeskAnnotateManager::annotationUploadCompleted(const Notification& notification)
{
    // An object that holds no upload, or an upload that has no drop yet, gives no folder id to
    // match, so it ends here along with edited videos.
    const VeskUploadRef upload = notification.object.value<VeskUploadRef>();
    if (!upload || !upload->drop() || upload->uploadActionType() == VideoEditAction)
        return;
    const VSKDropRef drop = upload->drop();
    // This is a separate list, so the entries in m_currentOpenedDrops can be changed inside the
    // loop.
    const QList<Entry> entries = entriesWithFolderId(drop->folderId());
    for (const Entry& entry : entries) {
        AnnotateWindowController* controller = entry.window;
        if (!controller)
            continue;
        Document* document = controller->currentDocument();
        // The first save of such a document has produced its drop: the window's entry takes it
        // over and the mark is cleared. Once that drop has a slug, the next save goes through the
        // update branch of startUpload instead of creating a second drop.
        if (document && document->createdFromAnnotate()) {
            for (Entry& held : m_currentOpenedDrops)
                if (held.window == entry.window)
                    held.drop = drop;
            document->setCreatedFromAnnotate(false);
        }
        // A window holding another object for the same drop keeps that object and has it updated
        // in place, so other holders of it see the new values too.
        if (controller->drop() && controller->drop() != drop)
            controller->drop()->updateWithDrop(*drop);
        controller->unlockUI();
        if (document && document->graphics().isEmpty())
            document->autosave();
        // The window is unlocked for a link-only upload as well, but just the other types, such as
        // 2 and 6, are handed on as a finished save.
        if (upload->uploadActionType() != LinkOnlyAction)
            controller->handleSucessfulDropUpload(drop);
    }
}

QList<AnnotateWindowController*> VeskAnnotateManager::windowsOfUpload(const Notification& notification) const
{
    QList<AnnotateWindowController*> windows;
    const VeskUploadRef upload = notification.object.value<VeskUploadRef>();
    if (!upload || !upload->drop())
        return windows;
    // An entry whose window has been destroyed yields null and is left out, so callers can use the
    // returned pointers at once without testing them.
    for (const Entry& entry : entriesWithFolderId(upload->drop()->folderId()))
        if (AnnotateWindowController* controller = entry.window)
            windows.append(controller);
    return windows;
}

void VeskAnnotateManager::annotationUploadFailed(const Notification& notification)
{
    for (AnnotateWindowController* controller : windowsOfUpload(notification)) {
        Log::info(QStringLiteral("[annotate] save failed for %1: the edits are kept")
                      .arg(controller->drop() ? controller->drop()->name() : QString()));
        controller->unlockUI();
        // Status and change count both go back to edited, so the unsaved work still counts when
        // the window is closed.
        controller->setAnnotationStatus(AnnotateWindowController::StatusChanged);
        const VeskUploadRef upload = notification.object.value<VeskUploadRef>();
        const std::optional<VSKError> error = upload ? upload->error() : std::nullopt;
        // The upload may carry no error; the overlay is then shown without details.
        controller->showOverlayForSaveError(error ? error->error() : std::nullopt);
        if (Document* document = controller->currentDocument())
            document->updateChangeCount(Document::ChangeDone);
    }
}

void VeskAnnotateManager::annotationUploadCancelled(const Notification& notification)
{
    // A cancellation gives the window back like a failure does, but shows a plain message and
    // leaves the document's change count as it is.
    for (AnnotateWindowController* controller : windowsOfUpload(notification)) {
        controller->unlockUI();
        controller->setAnnotationStatus(AnnotateWindowController::StatusChanged);
        if (OverlayViewController* overlay = controller->overlayViewController())
            overlay->showOverlayWithMessage(CancelledMessage, QString(), QUrl(), 3, controller->window(), 5.0,
                                            true);
    }
}
