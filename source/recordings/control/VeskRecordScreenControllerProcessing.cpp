// A finished recording's road to the upload: the track check, the MP4 export
// (a video, "vi") or the GIF conversion (a GIF, "gi"); failures become failed
// uploads that can be retried from the recorded file.
#include "recordings/control/VeskRecordScreenController.h"

#include "drops/VSKDrop.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "recordings/KivraMediaDetectionManager.h"
#include "recordings/SCContext.h"
#include "recordings/panels/VeskRecordingAnnotationWindowController.h"
#include "service/VSKError.h"
#include "upload/VeskUpload.h"
#include "upload/VeskUploadController.h"
#include "video/VeskConvertMp4ToGifManager.h"

#include <QFileInfo>
#include <QPointer>

namespace {
// A single converter, made at the first GIF and kept until the program ends, so it outlives the
// call that starts a conversion and is still there when the result arrives.
VeskConvertMp4ToGifManager& gifManager()
{
    static VeskConvertMp4ToGifManager manager;
    return manager;
}

// Code 3 marks failures after the capture. In the same domain, 1 is a movie that could not be
// written and 2 a recording cancelled from the logger.
PlatformError processingError(const QString& description)
{
    return PlatformError{QStringLiteral("Kivra.Recording"), 3, {}, description};
}
} // namespace

// Adds whether the user drew during the recording, as the text "true" or "false". If no drawing
// controller was ever made, the answer is "false". The document is reset when the next recording
// starts, so at the finish it still belongs to this one.
QVariantMap VeskRecordScreenController::trackFinishEvent(QVariantMap properties) const
{
    const bool annotated =
        m_annotationWindowController && m_annotationWindowController->documentWasAnnotated();
    properties.insert(QStringLiteral("annotated"),
                      annotated ? QStringLiteral("true") : QStringLiteral("false"));
    return properties;
}

// Takes the movie through a chain of callbacks: media check, MP4 export, then the GIF step if
// needed, and hands over the result. Each callback returns to the main thread before it looks at
// the controller, which may be gone by then. A failure at any step ends in failProcessing with the
// latest file that exists: the movie at first, the MP4 once it has been exported.
void VeskRecordScreenController::processRecording(const QUrl& movie)
{
    VeskRecordingAnnotationWindowController::setIsDrawing(false);
    // finishRecordingWithEventSource has usually set this already; the test avoids announcing it
    // twice.
    if (!m_isProcessing)
        setIsProcessing(true);
    const QString path = movie.toLocalFile();
    // Type, mode and width are copied now, because a new recording may change the members while
    // this one is still being processed.
    const int type = m_recordingType;
    const bool fullScreen = m_fullScreen;
    const qint64 width = m_captureRect.width();
    Log::info(QStringLiteral("[recorder] processing %1").arg(path));
    QPointer<VeskRecordScreenController> self(this);
    KivraMediaDetectionManager::hasMediaInFileAt(path, [self, movie, path, type, fullScreen,
                                                        width](bool hasMedia) {
        Dispatch::onMainThread([self, movie, path, type, fullScreen, width, hasMedia] {
            if (!self)
                return;
            if (!hasMedia) {
                self->failProcessing(movie, processingError(tr("The recording holds no audio or video.")));
                return;
            }
            SCContext::exportToMP4WithVideoPath(
                path, [self, movie, type, fullScreen, width](std::optional<QUrl> mp4,
                                                             std::optional<PlatformError> error) {
                    Dispatch::onMainThread([self, movie, type, fullScreen, width, mp4, error] {
                        if (!self)
                            return;
                        if (!mp4) {
                            self->failProcessing(movie, error.value_or(processingError(
                                                            tr("The recording could not be exported."))));
                            return;
                        }
                        // Type 0 is a video and is ready at this point. The other type, 1, needs
                        // the MP4 as the source of its GIF.
                        if (type == 0) {
                            self->handOver(*mp4, 0);
                            return;
                        }
                        gifManager().processVideo(*mp4, width, fullScreen, [self, mp4](const QUrl& gif) {
                            Dispatch::onMainThread([self, mp4, gif] {
                                if (!self)
                                    return;
                                // An empty address and an address without a file both count as
                                // failure. The MP4 is passed on, so the recording itself is not
                                // lost.
                                if (gif.isEmpty() || !QFileInfo::exists(gif.toLocalFile())) {
                                    self->failProcessing(
                                        *mp4,
                                        processingError(tr("The GIF could not be made from the recording.")));
                                    return;
                                }
                                self->handOver(gif, 1);
                            });
                        });
                    });
                });
        });
    });
}

// Announces the result and gives it to the hook if one is set, else to the upload controller. With
// the hook, processing ends right here, since no upload notification is awaited on that path.
void VeskRecordScreenController::handOver(const QUrl& file, int type)
{
    Log::info(QStringLiteral("[recorder] uploading %1").arg(file.toLocalFile()));
    if (hooks().hideNotesWindow)
        hooks().hideNotesWindow();
    emit recordingProcessed(file, true);
    if (hooks().uploadRecording) {
        hooks().uploadRecording(file, type);
        setIsProcessing(false);
        return;
    }
    // Processing ends with the upload's own end.
    QPointer<VeskRecordScreenController> self(this);
    // Shared, because the callback is made before the tokens exist: it copies the pointer and
    // later sees the three tokens added below. Whichever outcome comes first removes all three
    // observers.
    auto tokens = std::make_shared<QList<NotificationCenter::Token>>();
    const auto ended = [self, tokens](const Notification&) {
        for (const NotificationCenter::Token token : *tokens)
            NotificationCenter::defaultCenter().removeObserver(token);
        tokens->clear();
        if (self && self->m_isProcessing)
            self->setIsProcessing(false);
    };
    // The observers are registered before the upload begins, so an upload that ends at once is
    // still noticed.
    for (const QString& name : {VeskUpload::CompletedNotification, VeskUpload::FailedNotification,
                                VeskUpload::CancelledNotification})
        tokens->append(NotificationCenter::defaultCenter().addObserver(name, ended, this,
                                                                       NotificationCenter::Delivery::Queued));
    VeskUploadController::sharedController().uploadRecording(file);
}

// Reports the failure, files the recording under the failed uploads if there is a file, and only
// then ends processing. An empty address is allowed: finishRecordingWithEventSource passes one
// when no movie was written, and then only the signals go out.
void VeskRecordScreenController::failProcessing(const QUrl& file, const PlatformError& error)
{
    Log::error(QStringLiteral("[recorder] processing failed: %1").arg(error.debugDescription()));
    if (hooks().hideNotesWindow)
        hooks().hideNotesWindow();
    emit recordingProcessed(file, false);
    emit recordingFailed(error.localizedDescription());
    if (!file.isEmpty() && QFileInfo::exists(file.toLocalFile())) {
        // The recorded file stays for a retry from the failed uploads.
        const VSKDropRef drop = VSKDrop::create();
        drop->setName(file.fileName());
        drop->setOriginalFileURL(file);
        drop->setFileURL(file);
        const VeskUploadRef upload = VeskUpload::uploadForDrop(drop);
        // A retry needs a file to send, so an upload that came without one takes the drop's
        // original.
        if (upload->fileURL().isEmpty())
            upload->setFileURL(drop->originalFileURL());
        VeskUploadController::sharedController().addToFailedUpload(upload, drop,
                                                                   VSKError::initWithError(error));
    }
    setIsProcessing(false);
}
