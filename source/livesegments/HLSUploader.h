#pragma once

#include "livesegments/HLSUploadStatus.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class HLSUploaderDelegate;
class JobCreator;
class JobManager;
class VSKDrop;
class VeskConvertToMP4Manager;
class VeskUpload;
template <typename T> class SynchronizedArray;

// Uploads one screen recording while it is still being recorded: creates the
// recording's drop (a stream, "application/x-mpegURL"), uploads every finished
// MPEG-TS segment as a VeskHLSFragmentUploadJob on a queue of its own, uploads
// the playlist (VeskHLSManifestUploadJob) after every third stored segment, and
// holds segments back until the drop exists. At the end finishRecording either
// finalizes the stream or converts the segments to an MP4 that goes into the
// existing drop or into a new one.
//
// Shared (create() answers a std::shared_ptr): the segment jobs' outcome
// handlers and the delayed work they start hold it weakly. Every member may be
// called from any thread; counters and flags are atomic, the two lists guard
// themselves and cancelUpload() takes the uploader's own lock.
class HLSUploader final : public std::enable_shared_from_this<HLSUploader>
{
    struct Private
    {
        explicit Private() = default;
    };

public:
    using Completion = std::function<void(bool finalizedWithoutFallback)>;
    using JobCreatorFactory = std::function<std::unique_ptr<JobCreator>()>;

    static inline const QString PlaylistMimeType = QStringLiteral("application/x-mpegURL");
    static inline const QString FragmentMimeType = QStringLiteral("video/MP2T");
    static inline const QString ManifestTag = QStringLiteral("manifest");
    static inline const QString FragmentQueuePrefix = QStringLiteral("upload_fragment_");

    // The job factory of every uploader's job manager; the application installs
    // its own (VeskJobCreator). Until then a creator that knows the two live
    // upload jobs is used.
    static void setJobCreatorFactory(JobCreatorFactory factory);

    // playlistURL: the writer's playlist ("ScreenRecording.m3u8" in the
    // recording's folder); playlistName: the drop's name (the recording's file
    // name with ".m3u8"). The delegate is not owned; clear it with
    // setDelegate(nullptr) before it goes away.
    static std::shared_ptr<HLSUploader> create(const QUrl& playlistURL, const QString& playlistName,
                                               HLSUploaderDelegate* delegate);
    HLSUploader(Private, const QUrl& playlistURL, const QString& playlistName, HLSUploaderDelegate* delegate);
    ~HLSUploader();
    HLSUploader(const HLSUploader&) = delete;
    HLSUploader& operator=(const HLSUploader&) = delete;

    void setDelegate(HLSUploaderDelegate* delegate);

    // The name of the converted copy of the playlist: "local.m3u8".
    static QString localM3U8();

    // ---- While recording
    // Asks the service for the drop (no file, upload type 9); segments wait
    // until it arrives.
    void initDrop();
    // A closed segment: scheduled, or held back while the drop is missing.
    void uploadFragment(const QUrl& fragmentURL);
    // Schedules a playlist upload (the single one in flight); finalize marks the
    // last one, after which nothing more is scheduled.
    void uploadManifest(bool finalize);
    // Writes "local.m3u8" (local) or "upload.m3u8" beside the playlist, with the
    // end marker when finalize; answers the copy, or the playlist itself when it
    // cannot be read or the copy cannot be written.
    QUrl writePlaylistCopy(bool local, bool finalize);
    // Gives up all pending work, once.
    void cancelUpload();
    // Blocks until the job manager holds no job, at most waitLimit(); false when
    // the time ran out.
    bool waitUntilAllOperationsAreFinished();

    // ---- Finish and MP4 fallback
    // Returns at once; after finishDelay() the work runs on a worker thread and
    // completion (optional) hears true when the stream was finalized without a
    // fallback.
    void finishRecording(bool shouldMixAudio, Completion completion);
    void finalizeStream();
    // The existing-drop fallback: false (at once) when there is no drop.
    bool m3u82Mp4WithManifest(bool dueToFailure, bool shouldMixAudio);
    // The new-drop fallback.
    void tmpFolderToMp4(bool shouldMixAudio);

    // ---- State
    std::shared_ptr<VSKDrop> drop() const;
    void setDrop(std::shared_ptr<VSKDrop> drop);
    QVariantMap s3Details() const;
    QUrl playlistURL() const { return m_playlistURL; }
    QString playlistName() const { return m_playlistName; }
    // Segments scheduled and not yet stored plus segments held back.
    qint64 unfinishedFragments() const;
    qint64 queuedFragmentsCount() const;
    // Segment jobs the job manager still holds.
    int uploadOperationsCount() const;
    qint64 completedFragments() const { return m_completedFragments.load(); }
    qint64 fragmentsCount() const { return m_fragmentsCount.load(); }
    bool hasFinalized() const { return m_hasFinalized.load(); }
    bool hasStopped() const { return m_hasStopped.load(); }
    bool isHLSCanceled() const { return m_HLSCanceled.load(); }
    // Set by the recorder's cancel: a drop created afterwards is given up at once,
    // retries and successes schedule nothing more.
    bool canceled() const { return m_canceled.load(); }
    void setCanceled(bool canceled) { m_canceled.store(canceled); }

    JobManager& queueManager() const { return *m_queueManager; }
    VeskConvertToMP4Manager& convertManager() const { return *m_convertManager; }

    // ---- Timing (tests shorten them)
    // The pause before the finish looks at the jobs (6 s).
    void setFinishDelay(std::chrono::milliseconds delay) { m_finishDelay.store(delay); }
    std::chrono::milliseconds finishDelay() const { return m_finishDelay.load(); }
    // The longest the finish waits for the jobs before cancelling them: every
    // attempt of a job (11) at the store's limit (300 s).
    void setWaitLimit(std::chrono::milliseconds limit) { m_waitLimit.store(limit); }
    std::chrono::milliseconds waitLimit() const { return m_waitLimit.load(); }
    // The wait before a segment reported as retry is scheduled again (2 s).
    void setRetryDelay(std::chrono::milliseconds delay) { m_retryDelay.store(delay); }

private:
    void onDropCreated(const std::shared_ptr<VSKDrop>& drop, const QVariantMap& answer);
    void startLiveDropUpload(const std::shared_ptr<VeskUpload>& upload);
    void onFragmentOutcome(HLSUploadStatus status, const QUrl& fragmentURL);
    void runFinish(bool shouldMixAudio, const Completion& completion);
    void reportConversionFailure();
    HLSUploaderDelegate* currentDelegate() const;

    const QUrl m_playlistURL;
    const QString m_playlistName;
    const std::unique_ptr<JobManager> m_queueManager;
    const std::unique_ptr<VeskConvertToMP4Manager> m_convertManager;
    const std::unique_ptr<SynchronizedArray<QString>> m_fragments;
    const std::unique_ptr<SynchronizedArray<QUrl>> m_queuedFragments;

    mutable std::mutex m_stateLock; // drop, s3Details, delegate
    std::shared_ptr<VSKDrop> m_drop;
    QVariantMap m_s3Details;
    HLSUploaderDelegate* m_delegate = nullptr;

    std::mutex m_cancelLock;
    std::mutex m_copyLock; // the playlist copies are written from several threads
    std::atomic_bool m_isCancelling{false};
    std::atomic_bool m_hasFinalized{false};
    std::atomic_bool m_hasStopped{false};
    std::atomic_bool m_HLSCanceled{false};
    std::atomic_bool m_canceled{false};
    std::atomic<qint64> m_completedFragments{0};
    std::atomic<qint64> m_fragmentsCount{0};
    const bool m_currentShouldShowSetting;
    const bool m_currentShouldPlaySoundSetting;

    std::atomic<std::chrono::milliseconds> m_finishDelay{std::chrono::seconds(6)};
    std::atomic<std::chrono::milliseconds> m_waitLimit{std::chrono::seconds(11 * 300)};
    std::atomic<std::chrono::milliseconds> m_retryDelay{std::chrono::seconds(2)};
};
