// Saving, copying, sharing and uploading what an editor window shows.
#include "annotate/editor/AnnotateWindowController.h"

#include "annotate/canvas/AnnotateCanvasView.h"
#include "annotate/canvas/AnnotationCanvasViewController.h"
#include "annotate/canvas/Document.h"
#include "annotate/editor/VeskAnnotateManager.h"
#include "annotate/editor/VeskAnnotateWindow.h"
#include "annotate/export/ExportFiles.h"
#include "dropsui/client/VeskDropMenuManager.h"
#include "foundation/PlatformError.h"
#include "foundation/VeskPreferences.h"
#include "mainwindow/OverlayViewController.h"
#include "mainwindow/ViewerContentViewController.h"
#include "notifications/VeskNotification.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/VSKError.h"
#include "service/VeskSegmentClient.h"
#include "upload/VeskPasteboardController.h"
#include "upload/VeskUpload.h"
#include "video/VideoEditorFactory.h"

#include <QPointer>
#include <QTimer>

#include <utility>

namespace {
// A cancelled upload waits this long in finishUpload before the document is marked as unedited and
// the status is reset.
constexpr int CancelResetDelayMs = 1000;
const QString ExportErrorDomain = QStringLiteral("NSCocoaErrorDomain");
// The file could not be written.
constexpr int ExportWriteErrorCode = 512;
const QString UnreadMovieSaveTitle = QStringLiteral("Nothing to Save");
const QString UnreadMovieSaveText =
    QStringLiteral("This file does not open in the video editor, so it has no edits to save.");

// Unwraps a sender for calls that need an object. An empty variant, as action 1 passes to
// copyLink, or the SaveWithoutCloseSender string gives null, so callers must accept a null sender.
QObject* senderObject(const QVariant& sender)
{
    return sender.canConvert<QObject*>() ? sender.value<QObject*>() : nullptr;
}

// The type is tested before the text, so an object passed as sender is never turned into a string
// and compared; only the exact marker string keeps the window open.
bool isSaveWithoutClose(const QVariant& sender)
{
    return sender.typeId() == QMetaType::QString &&
           sender.toString() == AnnotateWindowController::SaveWithoutCloseSender;
}
} // namespace

// ---- New content

bool AnnotateWindowController::shouldUploadNewContent() const
{
    Document* document = currentDocument();
    bool answer = document && (document->isDocumentEdited() || document->createdFromAnnotate());
    // Asking has a side effect: a crop in progress is applied here, because the answer commits the
    // caller to uploading the cropped picture. The answer is then yes even for a document with no
    // other edits. Call this once per action, and only when an upload may really follow.
    if (isCropping()) {
        if (AnnotationCanvasViewController* canvas = canvasViewController())
            canvas->doCrop();
        answer = true;
    }
    return answer;
}

// Settles the crop's size before an export. It runs at the start of the pipeline, again in
// saveFileWithSuccessBlock and before a drag, so it must stay harmless when repeated. Animated
// GIFs and an empty window are left alone.
void AnnotateWindowController::prepareForSave()
{
    Document* document = currentDocument();
    if (!document || document->documentType() == Document::AnimatedGif)
        return;
    // The block holds a guarded pointer, not the controller, so it does nothing if the canvas has
    // gone by the time it runs.
    QPointer<AnnotationCanvasViewController> canvas(canvasViewController());
    Dispatch::onMainThread([canvas] {
        if (canvas)
            canvas->resizeCrop();
    });
}

// ---- The save-and-upload pipeline

void AnnotateWindowController::processAnnotationContentForUpload(
    const std::optional<QStringList>& ignoredPreferences, const QVariant& sender,
    const UploadCompletion& completion, int callbackTiming)
{
    // A movie is saved by its trim editor, or cannot be; the action does not
    // wait for it.
    if (handOverMovieSave())
        return;
    // The request is read and cleared in one step, so it covers this upload alone; otherwise the
    // next ordinary save would also leave a duplicate file behind.
    const bool keepExportForCopy = std::exchange(m_keepExportForCopy, false);
    prepareForSave();
    QPointer<AnnotateWindowController> weak(this);
    // This has to follow prepareForSave, which adjusts the crop area that doCrop then cuts to.
    // Both come before the export, so the file holds the cropped picture.
    Dispatch::onMainThread([weak] {
        if (weak && weak->canvasViewController() && weak->isCropping())
            weak->canvasViewController()->doCrop();
    });

    // The key is written only when a list was given, so the upload can tell "no list" from an
    // empty one.
    QVariantMap uploadInfo;
    if (ignoredPreferences)
        uploadInfo.insert(VeskUpload::IgnoredPreferencesKey, *ignoredPreferences);
    // Either reason is enough to keep the window: the marker sender, whatever the preference says,
    // or a preference not to close after saving.
    const bool keepOpen =
        isSaveWithoutClose(sender) || !VeskPreferences::shouldCloseAnnotationWindowAfterSave();

    Dispatch::background([weak, keepOpen, keepExportForCopy, uploadInfo, completion, callbackTiming] {
        Dispatch::onMainThread([weak, keepOpen] {
            if (!weak)
                return;
            Document* document = weak->currentDocument();
            // A window that stays is covered by the overlay and locked while the export and upload
            // run. The lock must be released on each way out: the export's finish step does so,
            // and finishUpload does so again together with hiding the overlay.
            if (keepOpen) {
                weak->showSavingOverlay();
                if (document)
                    document->autosave();
                weak->lockUI();
            } else {
                // The window is hidden, not closed. The steps that follow still need the
                // controller and its document, and each gives up once the weak pointer is null, so
                // closing here could lose the upload.
                if (document)
                    document->autosave();
                if (VeskAnnotateWindow* window = weak->annotateWindow())
                    window->orderOut();
            }
        });
        if (!weak)
            return;
        // The block runs for a successful export only. When writing fails no upload starts and
        // completion is never called; the export code has by then unlocked the window and shown
        // the error.
        weak->saveFileWithSuccessBlock([weak, keepExportForCopy, uploadInfo, completion,
                                        callbackTiming](const QUrl& url) {
            Dispatch::onMainThread([weak, keepExportForCopy, url, uploadInfo, completion, callbackTiming] {
                if (!weak)
                    return;
                if (AnnotateCanvasView* canvas =
                        weak->canvasViewController() ? weak->canvasViewController()->canvasView() : nullptr) {
                    // The canvas is redrawn and takes the keyboard focus back now that the export
                    // is finished.
                    canvas->repaint();
                    canvas->setFocus();
                }
                if (keepExportForCopy) {
                    // The clipboard gets the very picture the upload takes, in a
                    // file of its own: the upload's export goes when it ends.
                    weak->m_exportForCopy = ExportFiles::duplicate(url);
                }
                // A window without a drop uploads under an empty name.
                const QString name = weak->m_drop ? weak->m_drop->name() : QString();
                VeskAnnotateManager::sharedManager().uploadFile(
                    url, name, weak->currentDocument(), weak, {}, uploadInfo, callbackTiming,
                    [weak, completion](VSKDropRef drop, std::optional<VSKError> error) {
                        // finishUpload goes first, so completion finds the window unlocked and,
                        // after a failure or cancellation, the duplicate export already removed.
                        // Completion also gets failures and cancellations here; runPipeline is
                        // what filters them out. If the controller has gone, neither is called.
                        Dispatch::onMainThread([weak, completion, drop, error] {
                            if (!weak)
                                return;
                            weak->finishUpload(drop, error);
                            if (completion)
                                completion(drop, error);
                        });
                    });
            });
        });
    });
}

// Returns true when the save needs no further work from the caller, which includes the case where
// nothing could be saved. False means the drop is neither video nor audio, or there is no drop,
// and the picture pipeline should go on.
bool AnnotateWindowController::handOverMovieSave()
{
    if (!m_drop || (!m_drop->isVideo() && !m_drop->isAudio()))
        return false;
    ViewerContentViewController* viewer = contentViewController();
    if (VideoEditor* editor = viewer ? viewer->videoEditor() : nullptr) {
        // The trim editor uploads its current source; the window follows it
        // through the editor's upload notifications.
        editor->saveTapped(false);
        return true;
    }
    // A movie that could not be opened (it shows on the placeholder) has no
    // edits and no image to export: nothing is stored, and the user is told.
    Log::info(
        QStringLiteral("[annotate] nothing saved: %1 is not open in the trim editor").arg(m_drop->name()));
    VeskNotification::notifyErrorWithTitle(UnreadMovieSaveTitle, UnreadMovieSaveText);
    return true;
}

// Ends an upload in one of three ways: a drop without an error is a success, an error is a
// failure, and neither of the two is a cancellation. The overlay, lock and zoom are reset for all
// three before the cases part.
void AnnotateWindowController::finishUpload(const VSKDropRef& drop, const std::optional<VSKError>& error)
{
    if (error || !drop) {
        // No copy follows a failed or cancelled upload.
        ExportFiles::remove(m_exportForCopy);
        m_exportForCopy.clear();
    }
    OverlayViewController* overlay = overlayViewController();
    if (overlay)
        overlay->hideOverlay();
    unlockUI();
    if (ViewerContentViewController* viewer = contentViewController())
        viewer->resetZoom();
    if (!drop && !error) {
        // A cancelled upload: the document no longer counts as edited.
        QPointer<AnnotateWindowController> weak(this);
        // The timer is bound to this controller, and the document is looked up again when it
        // fires, because the window may show another one by then.
        QTimer::singleShot(CancelResetDelayMs, this, [weak] {
            if (!weak)
                return;
            if (Document* document = weak->currentDocument())
                document->updateChangeCount(Document::ChangeCleared);
            weak->setAnnotationStatus(StatusNothingToSave);
        });
        return;
    }
    if (error) {
        // A failure keeps the edits: the window says so and closing asks.
        setAnnotationStatus(StatusChanged);
        showOverlayForSaveError(error->error());
        // Autosaving or an earlier reset may have left the document unedited, so the change is
        // counted again. The test keeps an already edited document from being counted twice.
        Document* document = currentDocument();
        if (document && !document->isDocumentEdited())
            document->updateChangeCount(Document::ChangeDone);
    }
}

// Starts the pipeline for callers that care only about success: completion runs with a non-null
// drop and no error, or not at all. Failures and cancellations have been dealt with by
// finishUpload before this filter sees them.
void AnnotateWindowController::runPipeline(const QStringList& ignoredPreferences, const QVariant& sender,
                                           const DropCompletion& completion, int callbackTiming)
{
    processAnnotationContentForUpload(
        ignoredPreferences, sender,
        [completion](const VSKDropRef& drop, const std::optional<VSKError>& error) {
            if (drop && !error && completion)
                completion(drop);
        },
        callbackTiming);
}

// ---- Exporting

void AnnotateWindowController::saveFileWithSuccessBlock(const std::function<void(const QUrl& url)>& success)
{
    prepareForSave();
    // The error is dropped on purpose, since writeDocumentForExportAndHandleError reports it
    // before calling this handler.
    const ExportCompletion handler = [success](const QUrl& url, const std::optional<PlatformError>& error) {
        if (!error && success)
            success(url);
    };
    Document* document = currentDocument();
    // A GIF goes straight to the export, while other content is queued on the main thread first.
    // Code after this call must therefore not expect the file to exist yet.
    if (m_drop && m_drop->isGif()) {
        writeDocumentForExportAndHandleError(handler);
        return;
    }
    Q_UNUSED(document);
    QPointer<AnnotateWindowController> weak(this);
    Dispatch::asyncMain([weak, handler] {
        if (weak)
            weak->writeDocumentForExportAndHandleError(handler);
    });
}

// Adds error reporting to the export below it and passes the result on in both cases, so handler
// runs after a failure too and must test the error itself.
void AnnotateWindowController::writeDocumentForExportAndHandleError(const ExportCompletion& handler)
{
    writeDocumentForExportPassDataAndHandleError(
        [handler](const QUrl& url, const std::optional<PlatformError>& error) {
            if (!error) {
                if (handler)
                    handler(url, error);
                return;
            }
            // The error is reported with the place it arose.
            const QString place = VSKError::location(__FILE__, __func__, __LINE__);
            VSKError::errorWithError(error, place);
            if (handler)
                handler(url, error);
        });
}

// Writes the document's export and settles the window's state afterwards. The handler receives
// either a file URL and no error, or an empty URL and an error, never a mixture.
void AnnotateWindowController::writeDocumentForExportPassDataAndHandleError(const ExportCompletion& handler)
{
    QPointer<AnnotateWindowController> weak(this);
    Dispatch::onMainThread([weak, handler] {
        if (!weak)
            return;
        Document* document = weak->currentDocument();
        // All outcomes pass through here. A result with neither URL nor error is turned into a
        // write error: with no document, finish({}, nullopt) reaches the handler as an empty URL
        // with code 512.
        const auto finish = [weak, handler](const QUrl& url, std::optional<PlatformError> error) {
            if (!error && url.isEmpty())
                error = PlatformError{ExportErrorDomain,
                                      ExportWriteErrorCode,
                                      {},
                                      QStringLiteral("The annotated image could not be written.")};
            if (weak) {
                weak->unlockUI();
                // The overlay is placed over the window, so it is shown only while both exist; the
                // unlocking above does not depend on either.
                if (error && weak->overlayViewController() && weak->window())
                    weak->overlayViewController()->showOverlayForError(error, weak->window());
                if (error) {
                    // Nothing was saved: the edits still count, as after a failed upload.
                    Document* document = weak->currentDocument();
                    if (document && !document->isDocumentEdited())
                        document->updateChangeCount(Document::ChangeDone);
                    weak->setAnnotationStatus(StatusChanged);
                }
            }
            // The handler is called even when the controller has gone, because the caller may
            // still be waiting for the result.
            if (handler)
                handler(error ? QUrl() : url, error);
        };
        if (!document) {
            finish({}, std::nullopt);
            return;
        }
        // finish is captured by reference and lives only as long as this block, so the export has
        // to call back before writeForExportSignalwith returns. Capture it by value if that ever
        // becomes asynchronous.
        document->exportSettings().writeForExportSignalwith(
            [&finish](const QUrl& url, const std::optional<PlatformError>& error) { finish(url, error); });
    });
}

// ---- After the upload

void AnnotateWindowController::handleSucessfulDropUpload(const VSKDropRef& drop)
{
    QPointer<AnnotateWindowController> weak(this);
    Dispatch::onMainThread([weak, drop] {
        if (!weak)
            return;
        if (OverlayViewController* overlay = weak->overlayViewController())
            overlay->hideOverlay();
        // With no graphics left on the canvas there is nothing more to store, so the document
        // stops counting as edited.
        Document* document = weak->currentDocument();
        if (document && document->graphics().isEmpty())
            document->updateChangeCount(Document::ChangeCleared);
        // The value set by the action that began the upload decides what follows. 1 closes without
        // asking, 5 copies the direct link and 3 copies the link; 0, 1 and 5 then go on to
        // optionallyCloseWindow, while -1, 2 and 3 leave the window as it is.
        const int via = weak->m_saveAnnotationVia;
        switch (via) {
        case 1:
            if (VeskAnnotateWindow* window = weak->annotateWindow())
                window->closeWithoutAsking();
            break;
        case 5:
            VeskDropMenuManager::sharedManager().copyDirectLinkForDrops({drop}, nullptr);
            break;
        case 3:
            // With copy type 1 the clipboard is meant for the picture itself, which
            // writeToPasteboard puts there, so a link must not replace it.
            if (VeskPreferences::copyContentType() != 1)
                VeskDropMenuManager::sharedManager().copyLinkForDrops({drop}, nullptr);
            break;
        default:
            break;
        }
        // Closing the window in case 1 can destroy the controller, hence a new test here and
        // another after optionallyCloseWindow.
        if (!weak)
            return;
        if (via != -1 && via != 2 && via != 3)
            weak->optionallyCloseWindow();
        // Back to -1, so that a later upload which sets no value of its own does not repeat this
        // one's link copy or closing.
        if (weak)
            weak->m_saveAnnotationVia = -1;
    });
}

void AnnotateWindowController::optionallyCloseWindow()
{
    QPointer<AnnotateWindowController> weak(this);
    Dispatch::onMainThread([weak] {
        if (!weak)
            return;
        // The change count is cleared whether or not the window goes on to close, so a window that
        // stays open will not ask about edits that are already stored.
        if (Document* document = weak->currentDocument())
            document->updateChangeCount(Document::ChangeCleared);
        // Nothing is left to save: the button says "Share" again, whatever a
        // change made while the upload ran had set.
        if (weak->lockCount() == 0)
            weak->setAnnotationStatus(StatusNothingToSave);
        Log::info(QStringLiteral("[annotate] saved, status %1").arg(weak->annotationStatus()));
        if (VeskPreferences::shouldCloseAnnotationWindowAfterSave() && weak->annotateWindow())
            weak->annotateWindow()->closeWithoutAsking();
    });
}

// Hides the window early without clearing its change count or closing it, so an upload that is
// still running keeps its controller. Nothing happens when the preference is to stay open.
void AnnotateWindowController::orderOutWhenClosingAfterSave()
{
    if (!VeskPreferences::shouldCloseAnnotationWindowAfterSave())
        return;
    QPointer<AnnotateWindowController> weak(this);
    Dispatch::onMainThread([weak] {
        if (weak && weak->annotateWindow())
            weak->annotateWindow()->orderOut();
    });
}

void AnnotateWindowController::copyLinkOfDrop(const VSKDropRef& drop, QObject* sender)
{
    VeskDropMenuManager::sharedManager().copyLinkForDrops({drop}, sender);
}

void AnnotateWindowController::writeToPasteboard(const QUrl& url, const VSKDropRef& drop)
{
    Dispatch::onMainThread([url, drop] {
        // What goes on the clipboard is the file's URL, so the file has to outlive this call. It
        // is tied to the clipboard right after the copy, and the user is told last.
        VeskPasteboardController::copyObjectToClipboard(QVariant::fromValue(url));
        // An exported picture stays while it can be pasted.
        ExportFiles::removeWhenClipboardLetsGo(url);
        VeskNotification::notifyCopyContentWithDropLink(drop);
    });
}

// ---- Actions

void AnnotateWindowController::prepareForAction(unsigned action, QObject* sender,
                                                const DropCompletion& completion)
{
    const QVariant from = QVariant::fromValue(sender);
    // These lists name the preferences the upload is to ignore, because the action itself decides
    // about the link and the window.
    const QStringList both{ScreenshotActionPreference, CopyLinkPreference};
    const QStringList bothLinkFirst{CopyLinkPreference, ScreenshotActionPreference};
    const QStringList screenshotOnly{ScreenshotActionPreference};
    // completion is captured by reference, which holds because answerNow is called only while this
    // function runs. It hands over the current drop, which may be null, so a completion has to
    // accept that.
    const auto answerNow = [this, &completion] {
        if (completion)
            completion(m_drop);
    };
    // completion is not called for actions 1 and 10, for an unknown action, or when action 2
    // copies selected graphics. For the others m_saveAnnotationVia is set before the upload
    // starts, as handleSucessfulDropUpload reads it at the end.
    switch (action) {
    case 1:
        copyLink(QVariant());
        break;
    case 2:
        // Selected graphics take precedence: they are copied as graphics and nothing is uploaded.
        if (!selectionIndexes().isEmpty())
            copy();
        else
            runPipeline(both, from, completion);
        break;
    case 3:
        // The caller gets the present drop at once and, if the upload succeeds, a second call with
        // the stored one.
        answerNow();
        runPipeline(screenshotOnly, from, completion);
        break;
    case 4:
        m_saveAnnotationVia = 3;
        runPipeline(bothLinkFirst, from, completion);
        break;
    case 5:
        m_saveAnnotationVia = 5;
        runPipeline(both, from, completion);
        break;
    case 6:
        runPipeline(QStringList{CopyLinkPreference}, from, completion);
        break;
    case 7: {
        m_saveAnnotationVia = 2;
        // The copy is the picture the upload gets (the image grown to hold
        // graphics beside it, a pending crop applied): a copy of its export.
        if (const auto client = VeskSegmentClient::sharedClient())
            client->trackEventForCurrentUser(QStringLiteral("item_copied"),
                                             {{QStringLiteral("type"), QStringLiteral("content")},
                                              {QStringLiteral("method"), QStringLiteral("click")}},
                                             VeskSegmentClient::Source::object(sender));
        // processAnnotationContentForUpload consumes this flag as it starts and fills
        // m_exportForCopy once the export is written. A path left from an earlier copy is cleared
        // first, so it cannot be taken for this one.
        m_keepExportForCopy = true;
        m_exportForCopy.clear();
        QPointer<AnnotateWindowController> weak(this);
        runPipeline(both, from, [weak, completion](const VSKDropRef& drop) {
            // The drop is pointed at the duplicate before completion runs. In saveTapped that
            // completion passes drop->localURL() to writeToPasteboard, so the clipboard gets a
            // file that survives the removal of the upload's own export.
            if (weak && !weak->m_exportForCopy.isEmpty()) {
                drop->setLocalURL(weak->m_exportForCopy);
                weak->m_exportForCopy.clear();
            }
            if (completion)
                completion(drop);
        });
        break;
    }
    case 8:
        // With nothing new to store, the present drop is the answer and no upload is made.
        if (shouldUploadNewContent()) {
            m_saveAnnotationVia = 2;
            runPipeline(screenshotOnly, from, completion, 1);
        } else {
            answerNow();
        }
        break;
    case 9:
    // The two actions differ only in whether the copy-link preference is ignored as well: 9 leaves
    // it in force, 11 does not.
    case 11:
        m_saveAnnotationVia = 2;
        runPipeline(action == 9 ? screenshotOnly : both, from, completion);
        break;
    case 10:
        // The viewer's privacy and expiry handler asks for action 13 itself
        // while the drop is not on the service yet.
        if (ViewerContentViewController* viewer = contentViewController())
            QMetaObject::invokeMethod(viewer, "privacyAndExpirationButtonClicked", Qt::DirectConnection,
                                      Q_ARG(QObject*, this));
        break;
    case 12:
        m_saveAnnotationVia = 3;
        runPipeline(bothLinkFirst, from, completion);
        break;
    case 13:
        if (shouldUploadNewContent()) {
            m_saveAnnotationVia = 2;
            QPointer<AnnotateWindowController> weak(this);
            // The marker sender keeps the window open whatever the preference says. The window
            // takes the stored drop before completion runs, so code called from there already sees
            // it.
            runPipeline(both, SaveWithoutCloseSender, [weak, completion](const VSKDropRef& drop) {
                if (weak)
                    weak->setDrop(drop);
                if (completion)
                    completion(drop);
            });
        } else {
            answerNow();
        }
        break;
    default:
        Log::warning(QStringLiteral("[annotate] unknown editor action %1").arg(action));
        break;
    }
}

void AnnotateWindowController::copyLink(const QVariant& from)
{
    QObject* sender = senderObject(from);
    if (shouldUploadNewContent()) {
        // 0 copies nothing in handleSucessfulDropUpload, because the completion below copies the
        // link itself; it does still let the window close by preference.
        m_saveAnnotationVia = 0;
        QPointer<AnnotateWindowController> weak(this);
        // The sender may be a control that disappears during the upload; the guarded pointer then
        // passes null instead of a dangling address.
        QPointer<QObject> from(sender);
        processAnnotationContentForUpload(
            QStringList{CopyLinkPreference, ScreenshotActionPreference}, QVariant::fromValue(sender),
            [weak, from](const VSKDropRef& drop, const std::optional<VSKError>& error) {
                if (!weak || error || !drop || drop->shareURL().isEmpty())
                    return;
                weak->copyLinkOfDrop(drop, from);
                weak->optionallyCloseWindow();
            },
            0);
        return;
    }
    // Nothing new to upload, so the existing link is copied at once. Without a share URL neither
    // the copy nor the closing takes place.
    if (m_drop && !m_drop->shareURL().isEmpty()) {
        copyLinkOfDrop(m_drop, sender);
        optionallyCloseWindow();
    }
}

void AnnotateWindowController::saveTapped(bool newContent)
{
    // Movies are handed over before the copy type is looked at, so no link or file is copied for
    // them here.
    if (handOverMovieSave())
        return;
    const int copyType = VeskPreferences::copyContentType();
    QPointer<AnnotateWindowController> weak(this);
    if (newContent) {
        // The copy type picks the action: 1 gives 7 (the picture), 2 gives 5 (the direct link),
        // and anything else, such as 0, gives 2, whose completion below copies the link.
        const unsigned action = copyType == 1 ? 7 : copyType == 2 ? 5 : 2;
        prepareForAction(action, this, [weak, copyType](const VSKDropRef& drop) {
            if (!weak || !drop)
                return;
            if (copyType == 0) {
                weak->copyLinkOfDrop(drop, nullptr);
                weak->optionallyCloseWindow();
            } else if (copyType == 1) {
                // By now action 7 has made localURL the duplicate export.
                weak->writeToPasteboard(drop->localURL(), drop);
            } else {
                weak->m_saveAnnotationVia = 3;
                weak->orderOutWhenClosingAfterSave();
            }
        });
        return;
    }
    // Without new content no upload is started. Type 0 copies the existing drop's link and may
    // close the window; the other types only hide it.
    if (copyType == 0) {
        if (m_drop)
            copyLinkOfDrop(m_drop, nullptr);
        optionallyCloseWindow();
    } else {
        m_saveAnnotationVia = 3;
        orderOutWhenClosingAfterSave();
    }
}

void AnnotateWindowController::enterTapped()
{
    // 2 means that nothing is copied and the window is not closed when the upload succeeds; the
    // empty sender leaves hiding it to the preference.
    m_saveAnnotationVia = 2;
    processAnnotationContentForUpload(QStringList{ScreenshotActionPreference}, QVariant(), {}, 0);
}

void AnnotateWindowController::uploadWithSender(const QVariant& sender)
{
    // The sender is passed through unchanged so that SaveWithoutCloseSender still works.
    // m_saveAnnotationVia is not touched, so a caller wanting a particular ending sets it.
    processAnnotationContentForUpload(QStringList{ScreenshotActionPreference}, sender, {}, 0);
}

void AnnotateWindowController::prepareForDragging(const std::function<void(const QUrl& url)>& block)
{
    // A drag takes only a file that is ready when it starts: the export is
    // written now, not queued.
    prepareForSave();
    // Calls the writer directly because saveFileWithSuccessBlock would queue anything but a GIF.
    // After a failure block is not called, and the error has already been reported.
    writeDocumentForExportAndHandleError([block](const QUrl& url, const std::optional<PlatformError>& error) {
        if (!error && block)
            block(url);
    });
}

void AnnotateWindowController::saveAndClose()
{
    uploadWithSender(QVariant::fromValue<QObject*>(this));
    // Once the upload has succeeded, 1 makes handleSucessfulDropUpload close the window without
    // asking. A failed upload never gets that far, so its edits stay.
    m_saveAnnotationVia = 1;
}
