// HLSUploader: the end of a live recording. Finalizes the stream when every
// segment was stored, else converts the segments to an MP4 that goes into the
// existing drop or into a new one.

#include "livesegments/HLSUploader.h"

#include "drops/VSKDrop.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/CommandServices.h"
#include "foundation/Logger.h"
#include "foundation/StatusItemServices.h"
#include "foundation/SupportURLConstants.h"
#include "foundation/VeskPreferences.h"
#include "foundation/WindowServices.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "livesegments/HLSUploaderDelegate.h"
#include "livesegments/SynchronizedArray.h"
#include "notifications/VeskNotification.h"
#include "platform/Dispatch.h"
#include "platform/JobManager.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "service/VSKAPIv5.h"
#include "service/WorkspaceLinks.h"
#include "upload/VeskFailedUploadController.h"
#include "upload/VeskPasteboardController.h"
#include "upload/VeskUpload.h"
#include "upload/VeskUploadController.h"
#include "video/VeskConvertToMP4Manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

#include <chrono>

namespace {

// How long the jobs get to end once the finish has cancelled them.
constexpr auto CancelSettleLimit = std::chrono::seconds(30);

// Appended to the support site's host in reportConversionFailure, hence the leading slash.
const QString HelpArticlePath =
    QStringLiteral("/hc/en-us/articles/5842175631127-Why-is-Kivra-showing-Content-is-Being-Uploaded");

void track(const QString& event, const QVariantMap& properties)
{
    // The application installs its analytics client (VeskSegmentClient) here.
    AnalyticsReporter::shared().trackEvent(event, properties, QString());
}

// Goes through the main thread because conversion and finish code call it from workers.
void processingDone()
{
    Dispatch::onMainThread([] { StatusItemServices::shared().statusItemSetProcessingDone(); });
}

// Replaces the last extension: /a/clip.tar.gz with mp4 gives /a/clip.tar.mp4. A path without a
// file name, such as /a/b/, gives an empty string, and a bare name stays bare instead of gaining a
// folder.
QString withExtension(const QString& path, const QString& extension)
{
    const QFileInfo info(path);
    if (info.completeBaseName().isEmpty())
        return {};
    const QString name = info.completeBaseName() + QLatin1Char('.') + extension;
    return path.contains(QLatin1Char('/')) ? info.dir().filePath(name) : name;
}

} // namespace

void HLSUploader::finishRecording(bool shouldMixAudio, Completion completion)
{
    // A strong reference, unlike in the segment handlers: the finish must run to its end even if
    // the recorder lets go of the uploader during the delay.
    std::shared_ptr<HLSUploader> self = shared_from_this();
    // The main thread serves just as the timer. runFinish can block for as long as the wait limit,
    // so it moves to a background thread, and completion is called there too.
    Dispatch::afterOnMain(int(m_finishDelay.load().count()), [self, shouldMixAudio, completion] {
        Dispatch::background(
            [self, shouldMixAudio, completion] { self->runFinish(shouldMixAudio, completion); });
    });
}

void HLSUploader::runFinish(bool shouldMixAudio, const Completion& completion)
{
    m_hasStopped.store(true);
    Logger::common(QStringLiteral("[hls] has stopped recording."));
    // The count covers segment jobs alone, so with none left the wait is skipped even if a
    // playlist job is still pending.
    if (uploadOperationsCount() > 0 && !waitUntilAllOperationsAreFinished()) {
        // A job that never ends must not hold the recording: give the live
        // upload up, which leads into the MP4 fallback.
        Log::error(QStringLiteral("[hls] upload jobs still running after %1 s; canceling them.")
                       .arg(std::chrono::duration_cast<std::chrono::seconds>(m_waitLimit.load()).count()));
        m_HLSCanceled.store(true);
        cancelUpload();
        // Needed besides cancelUpload(), which does nothing if it has already run once. The wait
        // that follows is bounded, so a job that ignores the cancellation cannot block the finish
        // for good.
        m_queueManager->cancelAll();
        m_queueManager->waitForAll(CancelSettleLimit);
    }
    // Read after the wait, so that segments stored during it no longer count.
    const qint64 unfinished = unfinishedFragments();
    const qint64 queued = queuedFragmentsCount();
    const bool canceledHLS = m_HLSCanceled.load();
    Logger::common(QStringLiteral("[hls] %1 fragments incomplete. %2 queued fragments. HLS canceled: %3")
                       .arg(unfinished)
                       .arg(queued)
                       .arg(canceledHLS ? 1 : 0));
    // One missing segment is enough: with 10 scheduled and 9 stored, unfinished is 1 and the whole
    // recording is converted. The cancelled flag counts by itself, because giving up can empty the
    // held list and leave no trace in the counts.
    const bool fallback = unfinished > 0 || queued > 0 || canceledHLS;
    // Without a drop there is nothing to update, so the MP4 gets a drop of its own and the
    // finalizing steps below are skipped.
    if (fallback && !drop()) {
        track(QStringLiteral("hls_to_mp4_fallback"),
              {{QStringLiteral("source"), QStringLiteral("drop_is_nil")}});
        tmpFolderToMp4(shouldMixAudio);
        Logger::common(QStringLiteral("[tmpFolderToMp4]"));
        // False reports that the stream was not finalized; it says nothing about whether the
        // conversion or its upload succeeded.
        if (completion)
            completion(false);
        return;
    }
    // No final playlist is sent in this case, since it could list segments that were not stored.
    if (unfinished > 0) {
        Logger::common(QStringLiteral("[hls] finishRecording: %1 fragments incomplete.").arg(unfinished));
    } else {
        uploadManifest(true);
        // Every segment was stored but live upload was given up: the MP4 must
        // replace the stream after the finalizing playlist has landed, or the
        // stream (which may list segments that were never sent) wins.
        if (fallback && !waitUntilAllOperationsAreFinished()) {
            m_queueManager->cancelAll();
            m_queueManager->waitForAll(CancelSettleLimit);
        }
    }
    // Starts after the wait above, so the finalizing playlist job has ended or been cancelled
    // before the MP4 is made.
    if (fallback)
        m3u82Mp4WithManifest(true, shouldMixAudio);
    // Runs after a fallback as well, so the drop stops counting as streaming on both paths.
    finalizeStream();
    if (completion)
        completion(!fallback);
}

void HLSUploader::finalizeStream()
{
    Logger::common(QStringLiteral("[hls] Finalizing stream..."));
    processingDone();
    const VSKDropRef drop = this->drop();
    if (drop)
        drop->setStreaming(false);
    // Posted even without a drop, in which case it carries a null reference that observers have to
    // expect.
    Dispatch::onMainThread([drop] {
        NotificationCenter::defaultCenter().post(VSKDrop::VeskDropUpdatedNotification,
                                                 QVariant::fromValue(drop));
    });
}

bool HLSUploader::m3u82Mp4WithManifest(bool dueToFailure, bool shouldMixAudio)
{
    const VSKDropRef drop = this->drop();
    if (!drop) {
        Log::error(QStringLiteral("[m3u82Mp4WithManifest] drop nil on manifest"));
        return false;
    }
    if (dueToFailure)
        track(QStringLiteral("hls_to_mp4_fallback"),
              {{QStringLiteral("source"), QStringLiteral("fragments_upload_failed")}});
    // Written with the end marker, so that the converter reads a finished playlist and not a live
    // one.
    const QUrl copy = writePlaylistCopy(false, true);
    Logger::common(QStringLiteral("[hls]: %1").arg(copy.toString()));
    // The drop is changed on the main thread. Its local URL becomes the cache path with the mp4
    // extension, for example /cache/clip.m3u8 becomes /cache/clip.mp4; the copy step in the
    // conversion handler fills that same path.
    Dispatch::onMainThread([drop] {
        const QUrl cache = drop->prepareCacheURL();
        drop->setLocalURL(
            cache.isEmpty() ? QUrl()
                            : QUrl::fromLocalFile(withExtension(cache.toLocalFile(), QStringLiteral("mp4"))));
        drop->setName(drop->name().isEmpty() ? QString() : VSKDrop::replaceExtensionWithMP4(drop->name()));
    });
    Logger::common(QStringLiteral("[m3u82Mp4WithManifest] dueToFailure: %1")
                       .arg(dueToFailure ? QStringLiteral("true") : QStringLiteral("false")));
    // The handler holds the drop strongly but the uploader weakly. The uploader is needed just for
    // the failure report, so storing and uploading the MP4 works without it.
    std::weak_ptr<HLSUploader> weak = weak_from_this();
    m_convertManager->processVideo(
        copy, QUrl(), shouldMixAudio, [weak, drop, dueToFailure](const QUrl& converted) {
            // An empty URL is how the converter reports failure. If the uploader is gone there is
            // no alert, but the status item is still reset.
            if (converted.isEmpty()) {
                Log::error(QStringLiteral("[m3u82Mp4WithManifest] mp4 is nil"));
                Dispatch::asyncMain([weak] {
                    if (const auto self = weak.lock())
                        self->reportConversionFailure();
                    else
                        processingDone();
                });
                return;
            }
            Dispatch::asyncMain([drop, dueToFailure, converted] {
                const QUrl cache = drop->prepareCacheURL();
                // The converted file is the default; it is replaced by the cache copy only once
                // that copy exists.
                QUrl uploaded = converted;
                if (!cache.isEmpty()) {
                    const QString target = withExtension(cache.toLocalFile(), QStringLiteral("mp4"));
                    // QFile::copy neither creates folders nor overwrites, so the folder is made
                    // and an old file removed first.
                    QDir().mkpath(QFileInfo(target).absolutePath());
                    QFile::remove(target);
                    if (QFile::copy(converted.toLocalFile(), target))
                        uploaded = QUrl::fromLocalFile(target);
                    else
                        // The converted file itself goes up rather than a missing copy.
                        Log::error(
                            QStringLiteral("[m3u82Mp4WithManifest] could not copy %1 into the drop's cache")
                                .arg(converted.toLocalFile()));
                }
                if (dueToFailure) {
                    // Builds an upload tied to the existing drop by reference and uuid, so the MP4
                    // goes into that drop instead of creating another.
                    const VeskUploadRef upload = VeskUpload::uploadForFile(uploaded);
                    upload->setUploadActionType(4);
                    upload->setDrop(drop);
                    upload->setFilename(drop->name());
                    upload->setFileURL(uploaded);
                    upload->setUuid(drop->uuid());
                    // The two requests are chained: the drop's name is sent after the file upload
                    // has answered, and the status item is reset after the second answer. Neither
                    // handler looks at its result, so a failure also ends the processing state.
                    VeskUploadController::sharedController().updateDropWithUpload(
                        upload, true, [drop](bool, std::optional<VSKError>) {
                            VSKAPIv5::shared().updateDrop(
                                drop, drop->name().isNull() ? QString(QLatin1String("")) : drop->name(),
                                [](auto&&...) { processingDone(); });
                        });
                }
                // This and the steps below do not wait for the upload started above; they work
                // with the local file or the drop.
                if (VeskPreferences::copyContentType() == 1 && !drop->localURL().isEmpty()) {
                    VeskPasteboardController::copyURLToClipboard(drop->localURL());
                    VeskNotification::notifyCopyContentWithDropLink(drop);
                }
                if ((VeskPreferences::shouldOpenImageInAnnotationWindowWhenReady() && drop->isImage()) ||
                    (VeskPreferences::videoAction() == 1 && drop->isVideo()))
                    CommandServices::shared().annotate(drop->slug());
                const QUrl autosave = VeskPreferences::autosaveURL();
                // Needs a cache path as well as a target folder, because the file is taken from
                // the cache and not from the converter's output.
                if (VeskPreferences::shouldAutosaveDrops() && !cache.isEmpty() && !autosave.isEmpty()) {
                    QString name = VSKDrop::safePathComponent(drop->name());
                    const QString cached = withExtension(cache.toLocalFile(), QStringLiteral("mp4"));
                    // Falls back to the cached file's name when the drop's name yields nothing
                    // usable.
                    if (name.isEmpty())
                        name = QFileInfo(cached).fileName();
                    // QFile::copy does not overwrite, so a file of the same name already in the
                    // autosave folder is kept.
                    QFile::copy(cached, QDir(autosave.toLocalFile()).filePath(name));
                }
            });
        });
    // True means that there was a drop and the conversion was requested; its outcome reaches the
    // handler above.
    return true;
}

void HLSUploader::tmpFolderToMp4(bool shouldMixAudio)
{
    // Uses local.m3u8, so this conversion does not read the upload.m3u8 that playlist uploads
    // rewrite.
    const QUrl copy = writePlaylistCopy(true, true);
    Logger::common(QStringLiteral("[hls]: %1").arg(copy.toString()));
    std::weak_ptr<HLSUploader> weak = weak_from_this();
    // Name and URL are copied for the handler, which must be able to finish the upload after the
    // uploader is gone.
    const QString playlistName = m_playlistName;
    const QUrl playlistURL = m_playlistURL;
    m_convertManager->processVideo(
        copy, QUrl(), shouldMixAudio, [weak, playlistName, playlistURL](const QUrl& converted) {
            if (converted.isEmpty()) {
                Log::error(QStringLiteral("[hls] failed to convert m3u8 to mp4"));
                // The strong reference keeps the uploader alive while the delegate uses the
                // pointer it is given. The delegate is called on the converter's thread, whereas
                // the alert is passed on to the main thread.
                const auto self = weak.lock();
                if (self)
                    if (HLSUploaderDelegate* delegate = self->currentDelegate())
                        delegate->hlsUploaderCancelRecordingDropJustCreated(self.get(), false);
                Dispatch::asyncMain([weak] {
                    if (const auto self = weak.lock())
                        self->reportConversionFailure();
                    else
                        processingDone();
                });
                return;
            }
            // The drop's name is preferred; if it is empty or gives no result, the playlist's file
            // name is used.
            QString name = VSKDrop::replaceExtensionWithMP4(playlistName);
            if (playlistName.isEmpty() || name.isEmpty())
                name = VSKDrop::replaceExtensionWithMP4(QFileInfo(playlistURL.toLocalFile()).fileName());
            const QString folder = QFileInfo(playlistURL.toLocalFile()).absolutePath();
            const QString target = QDir(folder).filePath(VSKDrop::safePathComponent(name));
            QUrl file = converted;
            // QFile::rename refuses to replace an existing file, so a leftover from an earlier
            // attempt has to go first. If the move still fails, the upload goes on with the file
            // where the converter left it.
            QFile::remove(target);
            if (QFile::rename(converted.toLocalFile(), target))
                file = QUrl::fromLocalFile(target);
            else
                Log::error(QStringLiteral("[hls] Failed to rename converted mp4: could not move %1 to %2")
                               .arg(converted.toLocalFile(), target));
            const VeskUploadRef upload = VeskUpload::uploadForFile(file);
            // The uuid is the name of the folder that holds the file. After a successful move,
            // /rec/1234/Clip.mp4 gives "1234", the same identifier that initDrop sends for this
            // recording.
            upload->setUuid(upload->fileURL().isEmpty()
                                ? QString()
                                : QFileInfo(QFileInfo(file.toLocalFile()).absolutePath()).fileName());
            Dispatch::onMainThread([upload, file] {
                VeskUploadController::sharedController().createDropWithUpload(
                    upload, [file](VSKDropRef, std::optional<VSKError> error) {
                        if (error) {
                            Log::error(QStringLiteral("[hls] Failed to create drop from generated mp4: %1")
                                           .arg(error->description()));
                            // The MP4 is handed to the failed-upload controller as a fresh upload,
                            // so the recording is not lost with the request.
                            VeskFailedUploadController::sharedController().addFailedUpload(
                                VeskUpload::uploadForFile(file));
                        } else {
                            Log::error(QStringLiteral("[hls] Successfully uploaded mp4 fallback."));
                        }
                        // Called on success and failure alike: runFinish returns early on this
                        // path without finalizeStream(), so nothing else resets the status item.
                        processingDone();
                    });
            });
        });
}

void HLSUploader::reportConversionFailure()
{
    // Called directly because both callers have already switched to the main thread.
    StatusItemServices::shared().statusItemSetProcessingDone();
    track(QStringLiteral("mp4_conversion_failed"), {});
    std::weak_ptr<HLSUploader> weak = weak_from_this();
    Dispatch::onMainThread([weak] {
        // The alert is skipped if the uploader has gone in the meantime. The reference from lock()
        // is released at once, so the code below must not use the uploader.
        if (!weak.lock())
            return;
        KivraAlert alert;
        alert.setMessageText(QStringLiteral("Conversion has failed"));
        alert.setInformativeText(
            QStringLiteral("Our team has been notified. There could be multiple causes: the video could be "
                           "too short to process, "
                           "or some parts didn\u2019t record. Visit our help center for more information."));
        alert.addButtonWithTitle(QStringLiteral("Visit our help center"));
        alert.addButtonWithTitle(QStringLiteral("Send Logs to Support"));
        alert.addButtonWithTitle(QStringLiteral("OK"));
        alert.setAlertStyle(KivraAlert::Critical);
        // Blocks until a button is pressed. The return values follow the order in which the
        // buttons were added, so reordering them changes what the branches below do; the third
        // button just closes the alert.
        const int response = alert.runModal();
        if (response == KivraAlert::FirstButtonReturn) {
            WindowServices::shared().visitHelpCenter();
            WorkspaceLinks::openAddress(QUrl(SupportURLConstants::supportSiteHost() + HelpArticlePath));
        } else if (response == KivraAlert::SecondButtonReturn) {
            WindowServices::shared().sendLogsToSupport();
        }
    });
}
