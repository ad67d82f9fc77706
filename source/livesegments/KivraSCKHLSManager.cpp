/*
 * Records the screen live: the engine's samples go through encoders into a segment writer, and a
 * stop finishes the upload and converts the playlist to an MP4. A start fetches the available
 * content, prepares the engine in a background task and ends in startSucceeded or startFailed. The
 * audio settings callbacks have to deliver before startSucceeded, which derives the expected
 * streams from them. m_isRecording is the gate the sample callbacks check, while pause, resume and
 * stop queue their encoder and writer steps on one serial queue, so those run in call order.
 */
#include "livesegments/KivraSCKHLSManager.h"

#include "foundation/Logger.h"
#include "foundation/VeskPreferences.h"
#include "livesegments/HLSManagerDelegate.h"
#include "livesegments/HLSUploader.h"
#include "livesegments/TSFileWriter.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "recordings/KivraMediaDetectionManager.h"
#include "recordings/RecordSCK.h"
#include "recordings/SCContext.h"
#include "video/VeskConvertToMP4Manager.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {
// One converter for the whole process, built on first use.
VeskConvertToMP4Manager& sharedConvertManager()
{
    static VeskConvertToMP4Manager manager;
    return manager;
}

// Takes only entries stored as an integer type: a double or a string is refused even if it could
// be converted. On false, *value is left untouched.
bool integerEntry(const QVariantMap& map, const QString& key, int* value)
{
    const auto it = map.find(key);
    if (it == map.end())
        return false;
    const int type = it->typeId();
    if (type != QMetaType::Int && type != QMetaType::LongLong && type != QMetaType::UInt &&
        type != QMetaType::ULongLong && type != QMetaType::Long)
        return false;
    *value = it->toInt();
    return true;
}

// A global top-left area as the engine takes it: points, origin at the bottom
// left of the display.
QRectF engineArea(const QRect& area, const QRect& displayFrame)
{
    // Makes the area relative to the display and clips it, so parts lying on other displays are
    // cut off.
    const QRect local =
        area.translated(-displayFrame.topLeft()).intersected(QRect(QPoint(0, 0), displayFrame.size()));
    // Flips y by measuring from the bottom edge: on a 900-point-high display, a local area at y
    // 100 with height 300 gets y = 900 - 100 - 300 = 500.
    return QRectF(local.x(), displayFrame.height() - local.y() - local.height(), local.width(),
                  local.height());
}

void skipLine(const char* text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
}
} // namespace

std::shared_ptr<KivraSCKHLSManager> KivraSCKHLSManager::create(const QUrl& movieUrl,
                                                               HLSManagerDelegate* delegate)
{
    // The last owner may let go on any thread; the object goes on the main
    // thread (at once at exit, when no event loop is left).
    std::shared_ptr<KivraSCKHLSManager> manager(
        new KivraSCKHLSManager(movieUrl, delegate), [](KivraSCKHLSManager* recorder) {
            if (QCoreApplication::instance() && !QCoreApplication::closingDown())
                recorder->deleteLater();
            else
                delete recorder;
        });
    // Weak, since a shared pointer to itself would keep the recorder alive for good. It is set
    // here because no shared pointer exists yet inside the constructor.
    manager->m_self = manager;
    return manager;
}

KivraSCKHLSManager::KivraSCKHLSManager(const QUrl& movieUrl, HLSManagerDelegate* delegate)
    : BaseHLSManager(movieUrl), m_delegate(delegate), m_mixer(std::make_unique<MediaMixer>()),
      m_tsWriter(std::make_unique<TSFileWriter>(SegmentDuration)),
      m_lockQueue(std::make_unique<SerialQueue>(LockQueueLabel))
{
    const QUrl folder(recordingURL().toString());
    // Without a usable folder there is no engine, and a later start fails with "Unknown video prep
    // error".
    if (!folder.isValid() || folder.isEmpty())
        return;
    m_recordSCK = std::make_shared<RecordSCK>(this, folder.toLocalFile());
}

KivraSCKHLSManager::~KivraSCKHLSManager()
{
    // Closes the gate first, so samples still arriving are skipped during teardown.
    m_isRecording = false;
    // Queued steps hold a plain this and use the mixer and the writer, so they get up to 30
    // seconds to end before either goes.
    m_lockQueue->waitForDone(30000);
    // The units write into the writer: they go first.
    m_mixer.reset();
    if (m_tsWriter)
        m_tsWriter->setDelegate(nullptr);
}

// The values are not in order of rate: 3 gives the highest, 3000000, and 2 the lowest, 500000,
// which unknown values get too.
qint64 KivraSCKHLSManager::bitRateForQuality(int quality)
{
    switch (quality) {
    case 0:
        return 2000000;
    case 1:
        return 1000000;
    case 2:
        return 500000;
    case 3:
        return 3000000;
    default:
        return 500000;
    }
}

QUrl KivraSCKHLSManager::stopConversionURL() const
{
    return QUrl::fromLocalFile(QDir(recordingURL().toLocalFile()).filePath(QStringLiteral("finished.mp4")));
}

// The lock covers just the copy. The engine's threads store these maps while startSucceeded looks
// at them from a background task.
std::optional<QVariantMap> KivraSCKHLSManager::audioMicSettings() const
{
    QMutexLocker locker(&m_settingsLock);
    return m_audioMicSettings;
}

void KivraSCKHLSManager::setAudioMicSettings(const std::optional<QVariantMap>& settings)
{
    QMutexLocker locker(&m_settingsLock);
    m_audioMicSettings = settings;
}

std::optional<QVariantMap> KivraSCKHLSManager::audioSystemSettings() const
{
    QMutexLocker locker(&m_settingsLock);
    return m_audioSystemSettings;
}

void KivraSCKHLSManager::setAudioSystemSettings(const std::optional<QVariantMap>& settings)
{
    QMutexLocker locker(&m_settingsLock);
    m_audioSystemSettings = settings;
}

bool KivraSCKHLSManager::waitForLockQueue(int timeoutMs)
{
    return m_lockQueue->waitForDone(timeoutMs);
}

void KivraSCKHLSManager::startRecording(const QRectF& area, quint32 displayID,
                                        std::function<void(bool)> completionHandler)
{
    Logger::common(QStringLiteral("[khls] startRecording"));
    setStreaming(true);
    scheduleMediaDetection();
    m_captureRect = area;
    m_displayID = displayID;
    // The callbacks hold the recorder weakly, so a start in progress does not keep it alive. If it
    // goes, the completion still gets false.
    const std::weak_ptr<KivraSCKHLSManager> weak = m_self;
    SCContext::updateAvailableContent([weak, area, displayID, completionHandler](RecordResult content) {
        const std::shared_ptr<KivraSCKHLSManager> self = weak.lock();
        if (!self) {
            if (completionHandler)
                completionHandler(false);
            return;
        }
        if (!content.result()) {
            self->startFailed(content.errorMessage(), completionHandler);
            return;
        }
        Dispatch::background([weak, area, displayID, completionHandler] {
            std::shared_ptr<KivraSCKHLSManager> self = weak.lock();
            RecordResult result = RecordResult::failure(QStringLiteral("Unknown video prep error"));
            if (self && self->m_recordSCK) {
                // An unknown displayID, such as that of a display unplugged since, falls back to
                // the display under the mouse.
                std::optional<ShareableDisplay> display = SCContext::getSCDisplay(displayID);
                if (!display)
                    display = SCContext::getSCDisplayWithMouse();
                // An area covering the full frame counts as the whole display: on a 1440x900
                // display, 1440x900 at its origin records "display", 1439x900 records "area".
                const bool wholeDisplay =
                    area.isEmpty() || !display || area.toRect().contains(display->frame);
                // The area lives in the shared SCContext and is set before prepRecord. The empty
                // rectangle replaces an area left from an earlier recording.
                SCContext::setScreenArea(wholeDisplay ? QRectF() : engineArea(area.toRect(), display->frame));
                const std::shared_ptr<RecordSCK> engine = self->m_recordSCK;
                // Only the engine is held during the preparation, so the recorder's owner can let
                // go meanwhile. The weak pointer is locked again afterwards to find out.
                self.reset();
                result = engine->prepRecord(wholeDisplay ? QStringLiteral("display") : QStringLiteral("area"),
                                            display);
                self = weak.lock();
            }
            // With the recorder gone, nobody else would end a capture that was prepared
            // successfully, so it is cancelled here.
            if (!self) {
                if (result.result())
                    SCContext::cancelRecordingWithCompletion({});
                if (completionHandler)
                    completionHandler(false);
                return;
            }
            if (!result.result()) {
                self->startFailed(result.errorMessage(), completionHandler);
                return;
            }
            self->startSucceeded(completionHandler);
        });
    });
}

// The delegate is told before the completion, both on the thread that found the failure. The
// delegate gets the message as it came, possibly without a value; the fallback text is for the log
// alone.
void KivraSCKHLSManager::startFailed(const std::optional<QString>& message,
                                     const std::function<void(bool)>& completion)
{
    Logger::common(QStringLiteral("[khls] failed to start recording: ") +
                   message.value_or(QStringLiteral("Unknown reason")));
    if (m_delegate)
        m_delegate->didFailToStartRecordingWithHlsManager(this, message);
    if (completion)
        completion(false);
}

void KivraSCKHLSManager::startSucceeded(const std::function<void(bool)>& completion)
{
    // A stop this early found m_captureRunning false and left the capture alone, so ending it
    // falls to this branch.
    if (m_stopRequested.load()) {
        // Stopped or cancelled while the capture was being prepared.
        Dispatch::onMainThread([] { SCContext::stopRecordingWithCompletion({}); });
        if (completion)
            completion(false);
        return;
    }
    m_captureRunning = true;
    m_tsWriter->setBaseFolder(recordingURL());
    m_tsWriter->setDelegate(this);
    // Only the presence of the settings counts, so even an empty map announces a stream. With a
    // microphone alone, the writer expects video and first audio, and no mix is needed.
    const bool mic = audioMicSettings().has_value();
    const bool system = audioSystemSettings().has_value();
    m_tsWriter->setExpectedStreams(true, mic, system);
    QStringList medias{QStringLiteral("video")};
    if (mic)
        medias << QStringLiteral("audio1");
    if (system)
        medias << QStringLiteral("audio2");
    Log::info(QStringLiteral("expected medias [") + medias.join(QStringLiteral(", ")) + QStringLiteral("]"));
    // Two audio tracks need mixing, one does not. stopRecording hands this value to the uploader
    // and the converter.
    m_audioMixNeeded = mic && system;
    Logger::common(QStringLiteral("[khls] mix audio: ") +
                   (m_audioMixNeeded ? QStringLiteral("true") : QStringLiteral("false")));
    // The mixer passes the video size known at this moment to the writer, so the video settings
    // should have arrived by now.
    m_mixer->startEncoding(m_tsWriter.get());
    m_mixer->startRunning();
    m_tsWriter->start();
    // The gate opens only after the mixer and the writer have started; frames that came earlier
    // were skipped.
    m_isRecording = true;
    // Comes after the gate is open, so the first microphone samples are not skipped.
    if (m_recordSCK)
        m_recordSCK->startMicRecording();
    if (completion)
        completion(true);
}

void KivraSCKHLSManager::recordSCKDidReceiveVideoSettings(RecordSCK* engine,
                                                          const std::optional<QVariantMap>& settings)
{
    Q_UNUSED(engine);
    int width = 0;
    int height = 0;
    // Without both sizes as integers, the call changes nothing and the mixer keeps the settings it
    // had.
    if (!settings || !integerEntry(*settings, QStringLiteral("AVVideoWidthKey"), &width) ||
        !integerEntry(*settings, QStringLiteral("AVVideoHeightKey"), &height))
        return;
    const qint64 bitRate = m_recordSCK ? bitRateForQuality(VeskPreferences::recordVideoQuality()) : 2000000;
    Logger::common(QStringLiteral("[khls] video size = (%1, %2) - bitrate = %3")
                       .arg(QString::number(double(width), 'f', 1), QString::number(double(height), 'f', 1))
                       .arg(bitRate));
    VideoEncoderSettings video;
    video.width = width;
    video.height = height;
    video.averageBitRate = bitRate;
    // Half of SegmentDuration: segments are cut at key frames, so one has to come well within 4
    // seconds. At 15 frames a second this is a key frame at least every 30 frames.
    video.maxKeyFrameIntervalDuration = 2.0;
    video.expectedFrameRate = 15;
    // Without reordering, frames are decoded in the order they are shown.
    video.allowFrameReordering = false;
    m_mixer->setVideoSettings(video);
}

void KivraSCKHLSManager::recordSCKDidReceiveMicAudioSettings(RecordSCK* engine, const QVariantMap& settings)
{
    Q_UNUSED(engine);
    setAudioMicSettings(settings);
}

void KivraSCKHLSManager::recordSCKDidReceiveSystemAudioSettings(RecordSCK* engine,
                                                                const QVariantMap& settings)
{
    Q_UNUSED(engine);
    setAudioSystemSettings(settings);
}

void KivraSCKHLSManager::recordSCKDidReceiveVideoSampleBuffer(RecordSCK* engine, const SampleBuffer& buffer)
{
    Q_UNUSED(engine);
    // Skips frames that come before the start has finished, during a pause or after a stop.
    if (!m_isRecording.load()) {
        skipLine("[khls] skip video frame");
        return;
    }
    appendSampleBuffer(buffer, false);
}

void KivraSCKHLSManager::recordSCKDidReceiveMicAudioSampleBuffer(RecordSCK* engine,
                                                                 const SampleBuffer& buffer)
{
    Q_UNUSED(engine);
    if (!m_isRecording.load()) {
        skipLine("[khls] skip mic audio frame");
        return;
    }
    appendSampleBuffer(buffer, false);
}

void KivraSCKHLSManager::recordSCKDidReceiveSystemAudioSampleBuffer(RecordSCK* engine,
                                                                    const SampleBuffer& buffer)
{
    Q_UNUSED(engine);
    if (!m_isRecording.load()) {
        skipLine("[khls] skip system audio frame");
        return;
    }
    appendSampleBuffer(buffer, true);
}

// The buffer's type decides between video and audio; isSystemAudio only picks the audio track, 1
// for system audio and 0 for the microphone. Screen buffers without pixels and audio buffers
// without a format are dropped.
void KivraSCKHLSManager::appendSampleBuffer(const SampleBuffer& buffer, bool isSystemAudio)
{
    if (buffer.type == SampleType::Screen) {
        if (!buffer.pixels)
            return;
        m_mixer->appendVideo(buffer);
        return;
    }
    if (!buffer.format)
        return;
    m_mixer->appendAudio(isSystemAudio ? 1 : 0, buffer);
}

void KivraSCKHLSManager::pauseRecording()
{
    stopMediaDetection();
    Logger::common(QStringLiteral("[khls] pause recording"));
    // The gate closes at once, ahead of the queued step, so no new samples enter while the
    // encoders are flushed.
    m_isRecording = false;
    m_lockQueue->async([this] {
        // A pause leaves the running flag set and a stop clears it, so a pause queued behind a
        // stop does nothing.
        if (m_mixer->isRunning()) {
            m_mixer->stopEncoding();
            m_tsWriter->stop();
        }
    });
    SCContext::pauseRecording();
}

void KivraSCKHLSManager::resumeRecording()
{
    scheduleMediaDetection();
    Logger::common(QStringLiteral("[khls] resume recording"));
    m_isRecording = true;
    // Queued behind the pause's step on purpose: startEncoding returns at once while the mixer is
    // still encoding, and the pause would then stop it for good.
    m_lockQueue->async([this] {
        m_mixer->startEncoding(m_tsWriter.get());
        m_mixer->startRunning();
        m_tsWriter->start();
    });
    SCContext::pauseRecording();
}

void KivraSCKHLSManager::stopCaptureAndToolkit(bool finishUpload)
{
    Q_UNUSED(finishUpload);
    // Set even if no capture runs yet, so that startSucceeded notices a stop that overtook it.
    m_stopRequested = true;
    // The capture context is shared by every recording: only the capture this
    // recorder started is stopped, once.
    if (!m_captureRunning.exchange(false))
        return;
    if (m_recordSCK) {
        // The task owns a reference of its own, so the engine is still there when the main thread
        // gets to it, even if the recorder is gone.
        const std::shared_ptr<RecordSCK> engine = m_recordSCK;
        Dispatch::onMainThread([engine] { engine->stopGlobalMouseMonitor(); });
    }
    Dispatch::onMainThread([] { SCContext::stopRecordingWithCompletion({}); });
    m_lockQueue->async([this] {
        // Makes any pause step queued later a no-op.
        m_mixer->stopRunning();
        // The encoders' last samples reach the writer before it closes.
        m_mixer->stopEncoding();
        m_tsWriter->stop();
    });
}

void KivraSCKHLSManager::stopRecording()
{
    BaseHLSManager::stopRecording();
    Logger::common(QStringLiteral("[khls] stop recording"));
    m_isRecording = false;
    stopCaptureAndToolkit(true);
    const std::shared_ptr<HLSUploader> uploader = this->uploader();
    // The recorder may be deleted before the finish ends. It is deleted on the main thread, where
    // this pointer is also checked.
    QPointer<KivraSCKHLSManager> self(this);
    const auto ended = [self] {
        Dispatch::onMainThread([self] {
            // The exchange lets finishEnded() out once, even if stopRecording is called twice.
            if (!self || self->m_finishEnded.exchange(true))
                return;
            emit self->finishEnded();
        });
    };
    // With nothing to upload, the finish has ended already, and no conversion follows.
    if (!uploader) {
        ended();
        return;
    }
    // The mix flag and the output are copied now, because the callback may run after the recorder
    // is gone.
    const bool mix = m_audioMixNeeded.load();
    const QUrl output = stopConversionURL();
    // Weak, so that the uploader's own callback does not keep it alive.
    const std::weak_ptr<HLSUploader> weakUploader = uploader;
    uploader->finishRecording(mix, [weakUploader, mix, output, ended](bool successful) {
        Logger::common(QStringLiteral("[khls] finish recording result - ") +
                       (successful ? QStringLiteral("successful") : QStringLiteral("failed")));
        // Reported before the conversion and also for a failed finish: finishEnded() does not mean
        // that the MP4 exists.
        ended();
        Dispatch::background([weakUploader, mix, output] {
            const std::shared_ptr<HLSUploader> uploader = weakUploader.lock();
            if (!uploader)
                return;
            const QUrl copy = uploader->writePlaylistCopy(false, true);
            // An output of its own: the fallback may convert the same playlist.
            sharedConvertManager().processVideo(copy, output, mix, [](const QUrl& mp4) {
                if (mp4.isEmpty())
                    Log::error(QStringLiteral("[khls] mp4 is nil"));
                else
                    Logger::common(QStringLiteral("[khls] converted - ") + mp4.toString());
            });
        });
    });
}

// Ends the capture and the encoders as a stop does, but asks for no upload finish or conversion
// and does not emit finishEnded().
void KivraSCKHLSManager::cancelRecording()
{
    BaseHLSManager::cancelRecording();
    Logger::common(QStringLiteral("[khls] cancel recording"));
    m_isRecording = false;
    stopCaptureAndToolkit(false);
}
