/*
 * Streams a recording's segments and playlist to its drop while the recording is still being
 * written. uploadFragment schedules a job for a segment or, while the drop or its storage details
 * are missing, holds the URL back; onDropCreated stores both and leads to startLiveDropUpload,
 * which sends the held ones. Job outcomes come back through onFragmentOutcome, which drives
 * retries, progress and the periodic playlist uploads. Two flags steer giving up: m_HLSCanceled
 * means live upload failed and an MP4 is wanted at the end, m_canceled means the recording itself
 * was cancelled. After uploadManifest(true) further segments are ignored.
 */
#include "livesegments/HLSUploader.h"

#include "drops/VSKDrop.h"
#include "foundation/Logger.h"
#include "foundation/VeskPreferences.h"
#include "livesegments/HLSUploaderDelegate.h"
#include "livesegments/SynchronizedArray.h"
#include "livesegments/VeskHLSFragmentUploadJob.h"
#include "livesegments/VeskHLSManifestUploadJob.h"
#include "platform/Dispatch.h"
#include "platform/JobCreator.h"
#include "platform/JobDescription.h"
#include "platform/JobManager.h"
#include "platform/JobParameter.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "service/VSKAPIClient.h"
#include "upload/VeskUpload.h"
#include "video/VeskConvertToMP4Manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <mutex>

namespace {

// Knows the two live upload jobs; the application installs its full creator.
class LiveUploadJobCreator final : public JobCreator
{
public:
    std::unique_ptr<Job> create(const QString& type, const QVariantMap& params) override
    {
        if (type == VeskHLSFragmentUploadJob::TypeName)
            return VeskHLSFragmentUploadJob::fromParams(params);
        if (type == VeskHLSManifestUploadJob::TypeName)
            return VeskHLSManifestUploadJob::fromParams(params);
        // Null tells the caller that this creator does not know the type.
        return nullptr;
    }
};

// Guards g_factory, which one thread may replace while another constructs an uploader.
std::mutex g_factoryLock;
HLSUploader::JobCreatorFactory g_factory;

// The factory is copied under the lock and called after its release, so a factory that itself
// calls setJobCreatorFactory does not deadlock on the mutex. With no factory installed, or one
// that answers null, the built-in creator steps in, so the job manager gets a creator either way.
std::unique_ptr<JobCreator> makeJobCreator()
{
    HLSUploader::JobCreatorFactory factory;
    {
        const std::lock_guard locker(g_factoryLock);
        factory = g_factory;
    }
    if (factory)
        if (auto creator = factory())
            return creator;
    return std::make_unique<LiveUploadJobCreator>();
}

// The HLS tag that ends a playlist; without it a player takes the stream for live and keeps
// reloading the playlist for more segments.
const QString EndList = QStringLiteral("#EXT-X-ENDLIST");

} // namespace

void HLSUploader::setJobCreatorFactory(JobCreatorFactory factory)
{
    // Takes effect for uploaders constructed afterwards; an existing one keeps the creator its
    // constructor fetched.
    const std::lock_guard locker(g_factoryLock);
    g_factory = std::move(factory);
}

std::shared_ptr<HLSUploader> HLSUploader::create(const QUrl& playlistURL, const QString& playlistName,
                                                 HLSUploaderDelegate* delegate)
{
    // Shared ownership is required: initDrop and finishRecording call shared_from_this(), which
    // throws for an object that no shared_ptr owns.
    return std::make_shared<HLSUploader>(Private(), playlistURL, playlistName, delegate);
}

HLSUploader::HLSUploader(Private, const QUrl& playlistURL, const QString& playlistName,
                         HLSUploaderDelegate* delegate)
    : m_playlistURL(playlistURL), m_playlistName(playlistName),
      m_queueManager(std::make_unique<JobManager>(makeJobCreator(), QStringLiteral("hls-upload"))),
      m_convertManager(std::make_unique<VeskConvertToMP4Manager>()),
      m_fragments(std::make_unique<SynchronizedArray<QString>>()),
      m_queuedFragments(std::make_unique<SynchronizedArray<QUrl>>()), m_delegate(delegate),
      m_currentShouldShowSetting(VeskPreferences::shouldShowUploadNotifications()),
      m_currentShouldPlaySoundSetting(VeskPreferences::shouldPlaySound())
{
}

HLSUploader::~HLSUploader() = default;

void HLSUploader::setDelegate(HLSUploaderDelegate* delegate)
{
    const std::lock_guard locker(m_stateLock);
    m_delegate = delegate;
}

HLSUploaderDelegate* HLSUploader::currentDelegate() const
{
    const std::lock_guard locker(m_stateLock);
    return m_delegate;
}

QString HLSUploader::localM3U8()
{
    return QStringLiteral("local.m3u8");
}

VSKDropRef HLSUploader::drop() const
{
    const std::lock_guard locker(m_stateLock);
    return m_drop;
}

void HLSUploader::setDrop(VSKDropRef drop)
{
    const std::lock_guard locker(m_stateLock);
    m_drop = std::move(drop);
}

QVariantMap HLSUploader::s3Details() const
{
    // Empty until onDropCreated has stored the service's answer; uploadFragment and uploadManifest
    // take an empty map as not ready.
    const std::lock_guard locker(m_stateLock);
    return m_s3Details;
}

qint64 HLSUploader::unfinishedFragments() const
{
    m_fragments->logContents();
    m_queuedFragments->logContents();
    // With 2 names awaiting their outcome and 1 URL held back the answer is 3. A failed or
    // cancelled segment keeps its name in m_fragments, so it still counts here and makes runFinish
    // choose the MP4.
    return qint64(m_fragments->count()) + qint64(m_queuedFragments->count());
}

qint64 HLSUploader::queuedFragmentsCount() const
{
    return qint64(m_queuedFragments->count());
}

int HLSUploader::uploadOperationsCount() const
{
    int count = 0;
    const QMap<QString, QStringList> byQueue = m_queueManager->jobTypesByQueue();
    // Each segment job sits in a queue named after its segment, so the count has to run over the
    // queues. Playlist jobs are left out.
    for (const QStringList& types : byQueue)
        count += int(types.count(VeskHLSFragmentUploadJob::TypeName));
    Logger::common(QStringLiteral("[hls] uploadOperationsCount %1").arg(count));
    return count;
}

// ---- The drop

void HLSUploader::initDrop()
{
    // The name of the folder that holds the playlist: /rec/1234/ScreenRecording.m3u8 gives "1234".
    const QString identifier = QFileInfo(QFileInfo(m_playlistURL.toLocalFile()).absolutePath()).fileName();
    // Held strongly by the request's handlers, so the uploader outlives its owner's reference
    // until the service has answered.
    std::shared_ptr<HLSUploader> self = shared_from_this();
    Dispatch::asyncMain([self, identifier] {
        VSKAPIClient::sharedClient().createDropWithFile(
            QUrl(), 9, self->m_playlistName, PlaylistMimeType, identifier,
            [self](VSKDropRef drop, QVariantMap answer) { self->onDropCreated(drop, answer); }, {},
            [self](VSKDropRef, std::optional<VSKError>) {
                // Writes back the two preferences as the constructor read them, one second later
                // and whatever arguments this handler was given.
                Dispatch::afterOnMain(1000, [self] {
                    VeskPreferences::setShouldPlaySound(self->m_currentShouldPlaySoundSetting);
                    VeskPreferences::setShouldShowUploadNotifications(self->m_currentShouldShowSetting);
                });
            });
    });
}

void HLSUploader::onDropCreated(const VSKDropRef& drop, const QVariantMap& answer)
{
    {
        // The drop is stored before the cancellation check, so drop() already answers it when the
        // delegate is asked below to cancel the recording.
        const std::lock_guard locker(m_stateLock);
        m_drop = drop;
    }
    if (m_canceled.load()) {
        // The recording was cancelled while the drop was being made.
        cancelUpload();
        Logger::common(QStringLiteral("[hls] Delete just created drop"));
        if (HLSUploaderDelegate* delegate = currentDelegate())
            delegate->hlsUploaderCancelRecordingDropJustCreated(this, true);
        return;
    }
    {
        // Set after the drop and under a separate lock, so for a moment a drop exists without
        // details; uploadFragment tests both and holds the segment back in between.
        const std::lock_guard locker(m_stateLock);
        m_s3Details = answer;
    }
    if (!drop)
        return;
    const VeskUploadRef upload = VeskUpload::uploadForDrop(drop);
    upload->setUploadInfo(
        {{VeskUpload::IgnoredPreferencesKey, QStringList{QStringLiteral("copyLinkToClipboard")}}});
    // Weak, so that an uploader released before the main thread gets here is not kept alive merely
    // to start sending.
    std::weak_ptr<HLSUploader> weak = weak_from_this();
    Dispatch::asyncMain([weak, upload] {
        if (const auto self = weak.lock())
            self->startLiveDropUpload(upload);
    });
}

void HLSUploader::startLiveDropUpload(const std::shared_ptr<VeskUpload>& upload)
{
    if (!m_HLSCanceled.load()) {
        NotificationCenter::defaultCenter().post(VeskUpload::StartedNotification,
                                                 QVariant::fromValue(upload));
        // The bound is read once, so entries that uploadFragment appends to this same list
        // meanwhile do not prolong the loop.
        const qsizetype count = m_queuedFragments->count();
        for (qsizetype i = 0; i < count; ++i) {
            if (const QUrl url = m_queuedFragments->at(i); !url.isEmpty())
                uploadFragment(url);
        }
    }
    // Also runs when live upload was given up: the held URLs are then dropped unsent, and
    // m_HLSCanceled makes runFinish build the MP4 instead.
    m_queuedFragments->removeAll();
}

// ---- Segments

void HLSUploader::uploadFragment(const QUrl& fragmentURL)
{
    // The final playlist has been requested, so a segment sent now would not be listed by a later
    // one.
    if (m_hasFinalized.load())
        return;
    if (!QFileInfo::exists(fragmentURL.toLocalFile())) {
        Logger::common(QStringLiteral(
            "[hls] fragment does not exist at path. Canceling HLS. Falling back to mp4 upload on finish."));
        // Sets just the flag; jobs already scheduled go on until a later call or outcome runs
        // cancelUpload().
        m_HLSCanceled.store(true);
        return;
    }
    if (m_HLSCanceled.load()) {
        cancelUpload();
        Log::error(QStringLiteral("[hls] upload with hls canceled will upload mp4."));
        return;
    }
    const VSKDropRef drop = this->drop();
    const QVariantMap details = s3Details();
    if (!drop || details.isEmpty()) {
        Log::error(QStringLiteral("[hls] drop or s3Details is nil prior to fragment upload"));
        // Held segments are not yet in m_fragments or m_fragmentsCount; they enter both when
        // startLiveDropUpload passes them through here again.
        m_queuedFragments->append(fragmentURL);
        return;
    }
    drop->setStreaming(true);
    const QString name = QFileInfo(fragmentURL.toLocalFile()).fileName();
    // The name goes in before the job is scheduled, because a quick success on another thread
    // removes it again and must find it.
    m_fragments->append(name);
    m_fragmentsCount.fetch_add(1);
    Logger::common(QStringLiteral("[hls] upload fragment %1").arg(name));

    // The uploader owns the job manager, whose jobs carry this handler; a strong reference here
    // would close a cycle and keep all of them alive.
    std::weak_ptr<HLSUploader> weak = weak_from_this();
    const HLSUploadCompletion completion = [weak, fragmentURL](HLSUploadStatus status) {
        if (const auto self = weak.lock()) {
            self->onFragmentOutcome(status, fragmentURL);
            return;
        }
        if (status == HLSUploadStatus::retry)
            Logger::common(QStringLiteral("[hls] Retry upload fragment %1").arg(fragmentURL.toString()));
        else if (status == HLSUploadStatus::failed)
            Log::error(QStringLiteral("[hls] error uploading fragment %1. Canceling HLS. Falling back to mp4 "
                                      "upload on finish.")
                           .arg(fragmentURL.toString()));
        else
            Logger::common(QStringLiteral("[hls] cancellation flag was set."));
    };
    // The queue name is the prefix plus the file name, such as upload_fragment_seg3.ts for
    // seg3.ts. The drop and details travel as copies taken above, so the job does not have to
    // reach back into the uploader.
    m_queueManager->schedule(JobDescription(VeskHLSFragmentUploadJob::TypeName,
                                            {{QStringLiteral("fragmentURL"), fragmentURL},
                                             {QStringLiteral("mimeType"), FragmentMimeType},
                                             {QStringLiteral("drop"), QVariant::fromValue(drop)},
                                             {QStringLiteral("s3Details"), details},
                                             {QStringLiteral("completion"), JobParameter::wrap(completion)}})
                                 .setQueueName(FragmentQueuePrefix + name)
                                 .addTag(name)
                                 .setRetryLimit(VeskHLSFragmentUploadJob::RetryLimit)
                                 .setPriority(JobPriority::VeryHigh));
}

void HLSUploader::onFragmentOutcome(HLSUploadStatus status, const QUrl& fragmentURL)
{
    switch (status) {
    // The name stays in m_fragments during the pause, so a segment waiting for its retry still
    // counts as unfinished.
    case HLSUploadStatus::retry: {
        Logger::common(QStringLiteral("[hls] Retry upload fragment %1").arg(fragmentURL.toString()));
        std::weak_ptr<HLSUploader> weak = weak_from_this();
        // The main thread provides the timer, then a background thread does the file check and
        // scheduling. Both flags are tested after the pause, since cancelling may have happened
        // during it.
        Dispatch::afterOnMain(int(m_retryDelay.load().count()), [weak, fragmentURL] {
            Dispatch::background([weak, fragmentURL] {
                const auto self = weak.lock();
                if (self && !self->m_HLSCanceled.load() && !self->m_canceled.load())
                    self->uploadFragment(fragmentURL);
            });
        });
        return;
    }
    case HLSUploadStatus::failed:
        Log::error(
            QStringLiteral(
                "[hls] error uploading fragment %1. Canceling HLS. Falling back to mp4 upload on finish.")
                .arg(fragmentURL.toString()));
        // The flag is set before the jobs are cancelled, so a segment arriving in between already
        // sees that live upload is over.
        m_HLSCanceled.store(true);
        cancelUpload();
        return;
    case HLSUploadStatus::success:
        break;
    }
    if (m_canceled.load()) {
        cancelUpload();
        Logger::common(QStringLiteral("[hls] cancellation flag was set."));
        return;
    }
    // fetch_add answers the old value, so adding 1 gives this call a number of its own. Parallel
    // successes therefore cannot both see 3, and one playlist upload starts at 3, 6, 9 and so on.
    const qint64 completed = m_completedFragments.fetch_add(1) + 1;
    m_fragments->remove(QFileInfo(fragmentURL.toLocalFile()).fileName());
    if (completed > 0 && completed % 3 == 0) {
        std::weak_ptr<HLSUploader> weak = weak_from_this();
        Dispatch::background([weak] {
            if (const auto self = weak.lock())
                self->uploadManifest(false);
        });
    }
    if (const VSKDropRef drop = this->drop()) {
        const VeskUploadRef upload = VeskUpload::uploadForDrop(drop);
        // The share of what has been scheduled so far, not of the final recording: 3 of 4 gives
        // 0.75, but 4 of 6 a little later gives 0.67, so progress can move backwards while
        // recording.
        const qint64 scheduled = m_fragmentsCount.load();
        upload->setProgress(scheduled > 0 ? double(completed) / double(scheduled) : 0.0);
        Dispatch::asyncMain([upload] {
            NotificationCenter::defaultCenter().post(VeskUpload::ProgressedNotification,
                                                     QVariant::fromValue(upload));
        });
    }
}

// ---- Playlist

void HLSUploader::uploadManifest(bool finalize)
{
    if (m_hasFinalized.load())
        return;
    // Set before the copy is written, so from here on new segments and further playlist requests
    // return early.
    m_hasFinalized.store(finalize);
    const QUrl copy = writePlaylistCopy(false, finalize);
    // Cancels earlier playlist jobs by tag, so that an older playlist does not compete with the
    // one scheduled below.
    m_queueManager->cancelTag(ManifestTag);
    const VSKDropRef drop = this->drop();
    const QVariantMap details = s3Details();
    if (!drop || details.isEmpty()) {
        Log::error(QStringLiteral("[hls] drop or s3Details is nil prior to manifest upload"));
    } else {
        QFile file(copy.toLocalFile());
        if (file.open(QIODevice::ReadOnly)) {
            // The job carries the bytes, not the path, because the next call rewrites the same
            // upload.m3u8.
            const QByteArray bytes = file.readAll();
            m_queueManager->schedule(JobDescription(VeskHLSManifestUploadJob::TypeName,
                                                    {{QStringLiteral("playlistData"), bytes},
                                                     {QStringLiteral("fileName"), QFileInfo(file).fileName()},
                                                     {QStringLiteral("mimeType"), PlaylistMimeType},
                                                     {QStringLiteral("finalize"), finalize},
                                                     {QStringLiteral("drop"), QVariant::fromValue(drop)},
                                                     {QStringLiteral("s3Details"), details}})
                                         .setQueueName(JobDescription::DefaultQueue)
                                         .addTag(ManifestTag)
                                         .setRetryLimit(VeskHLSManifestUploadJob::RetryLimit)
                                         .setPriority(JobPriority::VeryHigh));
        }
    }
    // Reported whenever finalize is set, even if no job could be scheduled above; it does not mean
    // that the playlist has been stored.
    if (finalize)
        if (HLSUploaderDelegate* delegate = currentDelegate())
            delegate->hlsUploaderDidFinalize(this);
}

QUrl HLSUploader::writePlaylistCopy(bool local, bool finalize)
{
    const std::lock_guard locker(m_copyLock);
    QFile source(m_playlistURL.toLocalFile());
    if (!source.open(QIODevice::ReadOnly)) {
        Logger::common(QStringLiteral("Could not read manifest file"));
        return m_playlistURL;
    }
    // A decoder object is used because it reports invalid UTF-8 through hasError();
    // QString::fromUtf8 would silently put replacement characters into the copy.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(source.readAll());
    if (decoder.hasError()) {
        Logger::common(QStringLiteral("Could not read manifest file"));
        return m_playlistURL;
    }
    // Appended only if missing, so a playlist the writer has already closed does not get a second
    // marker. The leading newline keeps the tag on its own line when the text lacks a final one;
    // otherwise it leaves a blank line, which HLS ignores.
    if (finalize && !text.contains(EndList))
        text += QLatin1Char('\n') + EndList + QLatin1Char('\n');
    // The copy stays in the playlist's own folder, so relative segment names inside it still
    // resolve.
    const QString path =
        QFileInfo(source).dir().filePath(local ? localM3U8() : QStringLiteral("upload.m3u8"));
    QFile copy(path);
    const QByteArray bytes = text.toUtf8();
    // A short write counts as failure too. On success the QFile destructor flushes and closes the
    // copy before the caller can open it.
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate) || copy.write(bytes) != bytes.size()) {
        Logger::common(QStringLiteral("[hls] %1").arg(copy.errorString()));
        return m_playlistURL;
    }
    return QUrl::fromLocalFile(path);
}

// ---- Giving up

void HLSUploader::cancelUpload()
{
    // The lock makes a second caller wait until the first has finished cancelling; the flag stays
    // set, so that caller then returns without doing anything. Jobs scheduled after the first call
    // are therefore not cancelled here, which is why runFinish also calls cancelAll() directly.
    const std::lock_guard locker(m_cancelLock);
    if (m_isCancelling.exchange(true))
        return;
    m_queuedFragments->removeAll();
    m_convertManager->manager().cancelAll();
    m_queueManager->cancelAll();
}

bool HLSUploader::waitUntilAllOperationsAreFinished()
{
    // Waits for playlist jobs as well as segment jobs, so do not call it on a thread that must
    // stay responsive.
    return m_queueManager->waitForAll(m_waitLimit.load());
}
