#pragma once

#include "livesegments/HLSUploaderDelegate.h"
#include "livesegments/SegmentWriterDelegate.h"
#include "recordings/KivraMediaDetectionManager.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>

class HLSUploader;
class KivraMediaDetectionManager;
class VSKDrop;

// The base of a live recorder: owns the recording's live uploader and media
// check, keeps the streaming flag the recording controller reads, hands each
// finished segment to the uploader, and on cancel stops the uploads and
// deletes the drop the uploader made. It records nothing itself; the live
// screen recorder overrides the recording operations and calls the base's
// stop and cancel first.
//
// Made and driven on the main thread; the writer's and the uploader's
// callbacks come on their own threads.
class BaseHLSManager : public QObject, public SegmentWriterDelegate, public HLSUploaderDelegate
{
    Q_OBJECT
public:
    // movieUrl: the movie-file URL inside the recording's own folder; the
    // folder holds the segments and the playlist.
    explicit BaseHLSManager(const QUrl& movieUrl, QObject* parent = nullptr);
    ~BaseHLSManager() override;

    bool streaming() const { return m_streaming.load(); }
    void setStreaming(bool streaming) { m_streaming = streaming; }
    bool canceled() const;
    std::shared_ptr<VSKDrop> drop() const;
    std::shared_ptr<HLSUploader> uploader() const { return m_uploader; }
    QUrl recordingURL() const { return m_recordingURL; }
    QUrl playlistURL() const { return m_playlistURL; }
    QString playlistName() const { return m_playlistName; }
    KivraMediaDetectionManager* mediaDetectionManager() const { return m_mediaDetectionManager; }

    // Asks the uploader for the recording's drop.
    void initDrop();

    // area: the capture rectangle (zero: the whole display).
    virtual void startRecording(const QRectF& area, quint32 displayID,
                                std::function<void(bool)> completionHandler);
    virtual void pauseRecording();
    virtual void resumeRecording();
    virtual void stopRecording();
    virtual void cancelRecording();
    // The ".ts" files (extension in any case) in the recording folder.
    virtual int segmentFileCount() const;

    // Whether a cancelled upload (a VeskUploadRef or a VSKDropRef) concerns
    // this recording's drop: the same drop, uuid or slug.
    bool isOwnUpload(const QVariant& object) const;

    // SegmentWriterDelegate
    void segmentWriterDidRotateAt(TSFileWriter* writer, const MediaTime& time) override;
    void segmentWriterDidOutput(TSFileWriter* writer, const QByteArray& bytes) override;
    void segmentWriterDidFinishSegment(TSFileWriter* writer, const QUrl& segmentUrl) override;
    void segmentWriterDidWritePlaylist(TSFileWriter* writer, const QUrl& playlistUrl) override;
    void segmentWriterDidFail(TSFileWriter* writer, const PlatformError& error,
                              const QString& message) override;

    // HLSUploaderDelegate
    void hlsUploaderDidFinalize(HLSUploader* uploader) override;
    void hlsUploaderCancelRecordingDropJustCreated(HLSUploader* uploader, bool dropJustCreated) override;

protected:
    void scheduleMediaDetection();
    void stopMediaDetection();
    // After a cancel: deletes the drop on the service once it has a slug.
    void deleteCancelledDrop();

private:
    std::atomic<bool> m_streaming{false};
    std::shared_ptr<HLSUploader> m_uploader;
    QUrl m_recordingURL;
    QUrl m_playlistURL;
    QString m_playlistName;
    QPointer<KivraMediaDetectionManager> m_mediaDetectionManager;
    quint64 m_cancelObserver = 0;
};
