/*
 * Connects a live recording's segment writer, its uploader and its media check. The writer's
 * callbacks pass finished segments and playlist changes on to the uploader, while the first
 * segments also go to the media check. The streaming flag is atomic because callbacks on other
 * threads change it too, and it decides whether a cancel still has anything to do. Calls to the
 * detection manager are posted to the main thread with guarded pointers, so a block that runs
 * after its object is gone does nothing.
 */
#include "livesegments/BaseHLSManager.h"

#include "drops/VSKDrop.h"
#include "foundation/Logger.h"
#include "foundation/StatusItemServices.h"
#include "livesegments/HLSUploader.h"
#include "livesegments/TSFileWriter.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "recordings/KivraMediaDetectionManager.h"
#include "recordings/RecordingNotifications.h"
#include "service/VSKAPIv5.h"
#include "service/VSKError.h"
#include "service/VeskPusherClient.h"
#include "service/VeskSegmentClient.h"
#include "upload/VeskUpload.h"

#include <QDir>
#include <QFileInfo>

BaseHLSManager::BaseHLSManager(const QUrl& movieUrl, QObject* parent) : QObject(parent)
{
    m_mediaDetectionManager = new KivraMediaDetectionManager(true, this);
    const QFileInfo movie(movieUrl.toLocalFile());
    // Only the last suffix is replaced: "a.b.mp4" gives "a.b.m3u8". The playlist in the folder
    // goes by the writer's fixed name instead.
    m_playlistName = movie.completeBaseName() + QStringLiteral(".m3u8");
    m_recordingURL = QUrl::fromLocalFile(movie.absolutePath());
    m_playlistURL = QUrl::fromLocalFile(QDir(movie.absolutePath()).filePath(TSFileWriter::PlaylistName));
    m_uploader = HLSUploader::create(m_playlistURL, m_playlistName, this);
    // Only a cancelled upload of this recording's own drop ends the recording.
    QPointer<BaseHLSManager> self(this);
    m_cancelObserver = NotificationCenter::defaultCenter().addObserver(
        VeskUpload::CancelledNotification,
        [self](const Notification& notification) {
            if (self && self->isOwnUpload(notification.object))
                self->cancelRecording();
        },
        this);
}

BaseHLSManager::~BaseHLSManager()
{
    // The uploader is shared through uploader() and can outlive this object, so its delegate is
    // cleared along with the observer.
    NotificationCenter::defaultCenter().removeObserver(m_cancelObserver);
    if (m_uploader)
        m_uploader->setDelegate(nullptr);
}

bool BaseHLSManager::canceled() const
{
    return m_uploader && m_uploader->canceled();
}

std::shared_ptr<VSKDrop> BaseHLSManager::drop() const
{
    return m_uploader ? m_uploader->drop() : nullptr;
}

void BaseHLSManager::initDrop()
{
    if (m_uploader)
        m_uploader->initDrop();
}

bool BaseHLSManager::isOwnUpload(const QVariant& object) const
{
    const std::shared_ptr<VSKDrop> own = drop();
    if (!own)
        return false;
    // Stays null when the notification carries neither type, and the answer is then false.
    VSKDropRef other;
    if (object.canConvert<VeskUploadRef>()) {
        if (const VeskUploadRef upload = object.value<VeskUploadRef>())
            other = upload->drop();
    } else if (object.canConvert<VSKDropRef>()) {
        other = object.value<VSKDropRef>();
    }
    if (!other)
        return false;
    if (other == own)
        return true;
    const QString uuid = own->uuid();
    const QString slug = own->slug();
    // Empty identifiers are left out of the comparison; otherwise two drops that both lack a slug
    // would pass for the same one.
    return (!uuid.isEmpty() && other->uuid() == uuid) || (!slug.isEmpty() && other->slug() == slug);
}

void BaseHLSManager::startRecording(const QRectF& area, quint32 displayID,
                                    std::function<void(bool)> completionHandler)
{
    Q_UNUSED(area);
    Q_UNUSED(displayID);
    m_streaming = true;
    scheduleMediaDetection();
    if (completionHandler)
        completionHandler(true);
}

void BaseHLSManager::pauseRecording()
{
    // The streaming flag stays set during a pause, so a paused recording can still be cancelled.
    stopMediaDetection();
}

void BaseHLSManager::resumeRecording()
{
    scheduleMediaDetection();
}

void BaseHLSManager::stopRecording()
{
    // With the flag cleared, a later cancelRecording() returns at its exchange and leaves the drop
    // of a stopped recording alone.
    m_streaming = false;
    stopMediaDetection();
}

void BaseHLSManager::cancelRecording()
{
    stopMediaDetection();
    bool wasStreaming = true;
    // The exchange succeeds for one caller only. A cancel can arrive from the upload notification
    // and from the uploader's callback, and the second finds the flag false and returns before
    // touching uploads or drop.
    if (!m_streaming.compare_exchange_strong(wasStreaming, false))
        return;
    Logger::common(QStringLiteral("[hls] Canceling recording"));
    if (m_uploader) {
        m_uploader->setCanceled(true);
        m_uploader->cancelUpload();
    }
    deleteCancelledDrop();
}

void BaseHLSManager::deleteCancelledDrop()
{
    const std::shared_ptr<VSKDrop> drop = this->drop();
    if (!drop)
        return;
    // deleteDrop() addresses the drop by its slug, so without one only the status item is taken
    // out of its processing state. The uploader's callback can lead back here once the drop has
    // been created.
    if (drop->slug().isEmpty()) {
        Dispatch::onMainThread([] {
            StatusItemServices::shared().statusItemSetProcessingRecording();
            StatusItemServices::shared().statusItemSetProcessingDone();
        });
        return;
    }
    const QString slug = drop->slug();
    // The blocks hold the drop itself and not this object, so the deletion and its notification
    // complete even if the manager has been destroyed meanwhile.
    Dispatch::onMainThread([drop, slug] {
        VSKAPIv5::shared().deleteDrop(slug, true, [drop](bool success, std::optional<PlatformError> error) {
            if (!success || error) {
                const QString text = error ? VSKError::initWithError(error).message() : QString();
                const QString message = text.isEmpty() ? QStringLiteral("error") : text;
                Logger::common(QStringLiteral("[hls] Failed to delete drop following cancel request ") +
                               message);
                return;
            }
            Logger::common(QStringLiteral("[hls] Deleted drop following cancel request"));
            NotificationCenter::defaultCenter().postOnMainThread(VeskPusherClient::DropDeletedNotification,
                                                                 QVariant::fromValue(VSKDropRef(drop)));
        });
    });
}

int BaseHLSManager::segmentFileCount() const
{
    // The folder is read afresh on each call, so the result follows what is on disk; a missing
    // folder counts as 0.
    const QDir folder(m_recordingURL.toLocalFile());
    if (!folder.exists())
        return 0;
    int count = 0;
    for (const QFileInfo& entry :
         folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        if (entry.suffix().toLower() == QLatin1String("ts"))
            ++count;
    return count;
}

void BaseHLSManager::scheduleMediaDetection()
{
    QPointer<BaseHLSManager> self(this);
    Dispatch::onMainThread([self] {
        if (!self || !self->m_mediaDetectionManager)
            return;
        self->m_mediaDetectionManager->scheduleMediaDetectionWithDetectionBlock([self] {
            // The object is checked again because the detection block runs later than the one that
            // scheduled it. The failure is posted only if the folder has no segment by then.
            if (self && self->segmentFileCount() == 0)
                NotificationCenter::defaultCenter().postOnMainThread(RecordingNotifications::videoFailed());
        });
    });
}

void BaseHLSManager::stopMediaDetection()
{
    // Copying the guarded pointer lets the stop go through without needing this object when the
    // block runs.
    QPointer<KivraMediaDetectionManager> manager = m_mediaDetectionManager;
    Dispatch::onMainThread([manager] {
        if (manager)
            manager->stopMediaDetection();
    });
}

void BaseHLSManager::segmentWriterDidRotateAt(TSFileWriter* writer, const MediaTime& time)
{
    Q_UNUSED(writer);
    Q_UNUSED(time);
}

void BaseHLSManager::segmentWriterDidOutput(TSFileWriter* writer, const QByteArray& bytes)
{
    Q_UNUSED(writer);
    Q_UNUSED(bytes);
}

void BaseHLSManager::segmentWriterDidFinishSegment(TSFileWriter* writer, const QUrl& segmentUrl)
{
    Q_UNUSED(writer);
    Logger::common(
        QStringLiteral("Completed fragment %1.").arg(QFileInfo(segmentUrl.toLocalFile()).fileName()));
    // This counts files now in the folder, not callbacks: with three ".ts" files present the check
    // is skipped, even if this is only the second finished segment.
    if (segmentFileCount() <= 2) {
        // Only the first segments are checked for their tracks.
        QPointer<KivraMediaDetectionManager> manager = m_mediaDetectionManager;
        const QString path = segmentUrl.toLocalFile();
        Dispatch::onMainThread([manager, path] {
            if (manager)
                manager->analyzeFileAt(path);
        });
    }
    // Once the uploader has finalized or stopped, later segments are no longer handed to it.
    if (m_uploader && !m_uploader->hasFinalized() && !m_uploader->hasStopped())
        m_uploader->uploadFragment(segmentUrl);
}

void BaseHLSManager::segmentWriterDidWritePlaylist(TSFileWriter* writer, const QUrl& playlistUrl)
{
    Q_UNUSED(writer);
    Q_UNUSED(playlistUrl);
    if (m_uploader)
        m_uploader->writePlaylistCopy(true, true);
}

void BaseHLSManager::segmentWriterDidFail(TSFileWriter* writer, const PlatformError& error,
                                          const QString& message)
{
    Q_UNUSED(writer);
    // A writer failure is only reported here; the streaming flag and the uploader stay as they
    // are.
    if (const auto client = VeskSegmentClient::sharedClient())
        client->trackError(AnalyticsReporter::ErrorReport{error.domain, error.code, message},
                           QVariantMap{{QStringLiteral("logs"), message}});
}

void BaseHLSManager::hlsUploaderDidFinalize(HLSUploader* uploader)
{
    Q_UNUSED(uploader);
    // After this a cancel returns early, so the finalized drop is not deleted.
    m_streaming = false;
}

void BaseHLSManager::hlsUploaderCancelRecordingDropJustCreated(HLSUploader* uploader, bool dropJustCreated)
{
    Q_UNUSED(uploader);
    // The cancel came before the drop existed: the drop goes now.
    if (dropJustCreated && !m_streaming.load()) {
        // The flag is already false here, so cancelRecording() would return at its exchange
        // without deleting anything; the deletion is therefore called directly.
        QPointer<BaseHLSManager> self(this);
        Dispatch::onMainThread([self] {
            if (self)
                self->deleteCancelledDrop();
        });
        return;
    }
    cancelRecording();
}
