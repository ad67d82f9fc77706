/*
 * Reports a recording that yields no picture, along two paths. Scheduling and stopping work on a
 * one-shot timer in blocks handed to the main thread, and once that timer has fired no new one is
 * armed. File analysis reads the tracks with libavformat on a worker and feeds a locked counter,
 * which posts the failure when it hits its threshold. The counter sits in a shared object, so an
 * analysis still running can finish counting after the manager is gone.
 */
#include "recordings/KivraMediaDetectionManager.h"

#include "foundation/Logger.h"
#include "foundation/VeskPreferences.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "recordings/RecordingNotifications.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Shared by all managers and read when a timer is armed, so a change leaves running timers as they
// are.
std::atomic<double> delayScale{1.0};

} // namespace

struct KivraMediaDetectionManager::Parts
{
    explicit Parts(bool isHLS) : threshold(isHLS ? 2 : 1) {}

    // Sets or raises the counter and runs the threshold test in one step.
    void change(const std::function<qint64(qint64)>& next)
    {
        qint64 value;
        {
            const QMutexLocker locker(&lock);
            count = next(count);
            value = count;
        }
        // Tests for equality, not for at least: with a threshold of 2, the counts 1, 2, 3 post
        // once, at 2, while setting the counter to 2 again posts again. The copy taken under the
        // lock is tested, so posting happens with the lock released.
        if (value == threshold)
            KivraMediaDetectionManager::postVideoFailed();
    }
    qint64 value() const
    {
        const QMutexLocker locker(&lock);
        return count;
    }

    const qint64 threshold;
    mutable QMutex lock;
    qint64 count = 0;
};

KivraMediaDetectionManager::KivraMediaDetectionManager(bool isHLS, QObject* parent)
    : QObject(parent), m_isHLS(isHLS), m_parts(std::make_shared<Parts>(isHLS))
{
}

KivraMediaDetectionManager::~KivraMediaDetectionManager()
{
    // A pending timer runs its block and goes by itself; a stopped one goes now.
    if (m_mediaDetectionTimer && !m_mediaDetectionTimer->isActive())
        m_mediaDetectionTimer->deleteLater();
}

qint64 KivraMediaDetectionManager::emptyVideoParts() const
{
    return m_parts->value();
}

void KivraMediaDetectionManager::setEmptyVideoParts(qint64 parts)
{
    m_parts->change([parts](qint64) { return parts; });
}

void KivraMediaDetectionManager::postVideoFailed()
{
    Dispatch::asyncMain(
        [] { NotificationCenter::defaultCenter().post(RecordingNotifications::videoFailed()); });
}

void KivraMediaDetectionManager::setDelayScale(double scale)
{
    // Zero, negative and NaN scales fall back to 1.
    delayScale = scale > 0 ? scale : 1.0;
}

void KivraMediaDetectionManager::scheduleMediaDetectionWithDetectionBlock(std::function<void()> block)
{
    Logger::common(QStringLiteral("[md] start media detection"));
    const QPointer<KivraMediaDetectionManager> guard(this);
    Dispatch::onMainThread([guard, block = std::move(block)] {
        if (!guard)
            return;
        // At most one watchdog runs per manager: arming again drops the earlier block and starts
        // the full wait anew.
        if (guard->m_mediaDetectionTimer)
            guard->m_mediaDetectionTimer->stop();
        if (guard->m_isMediaDetectedCompleted)
            return;
        const int delay =
            DetectionDelayMs + (VeskPreferences::showCountDownOnHD() ? CountdownExtraDelayMs : 0);
        // The timer outlives the manager (it holds the block, not the manager).
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        // Kept unscaled for pendingDetectionDelayMs: with the countdown on and a scale of 0.01 the
        // timer waits 110 ms, but the property says 11000.
        timer->setProperty("detectionDelayMs", delay);
        // The flag is set first, so the block already sees the detection as completed. The block
        // runs even when the manager is gone.
        QObject::connect(timer, &QTimer::timeout, [guard, block, timer] {
            timer->deleteLater();
            if (guard)
                guard->m_isMediaDetectedCompleted = true;
            if (block)
                block();
        });
        if (guard->m_mediaDetectionTimer && !guard->m_mediaDetectionTimer->isActive())
            guard->m_mediaDetectionTimer->deleteLater();
        guard->m_mediaDetectionTimer = timer;
        timer->start(static_cast<int>(std::lround(delay * delayScale.load())));
    });
}

void KivraMediaDetectionManager::stopMediaDetection()
{
    const QPointer<KivraMediaDetectionManager> guard(this);
    Dispatch::onMainThread([guard] {
        if (!guard || !guard->m_mediaDetectionTimer || !guard->m_mediaDetectionTimer->isActive())
            return;
        Logger::common(QStringLiteral("[md] stop media detection"));
        // A timer stopped before it fires leaves the completed flag false, so a later schedule
        // call can arm a new one.
        guard->m_mediaDetectionTimer->stop();
        guard->m_mediaDetectionTimer->deleteLater();
        guard->m_mediaDetectionTimer = nullptr;
    });
}

int KivraMediaDetectionManager::pendingDetectionDelayMs() const
{
    // The whole delay the timer was armed with, not the time left.
    return m_mediaDetectionTimer && m_mediaDetectionTimer->isActive()
               ? m_mediaDetectionTimer->property("detectionDelayMs").toInt()
               : -1;
}

KivraMediaDetectionManager::Tracks KivraMediaDetectionManager::readTracks(const QString& path)
{
    Tracks tracks;
    AVFormatContext* format = nullptr;
    // On failure avformat_open_input frees the context itself, so the early return has nothing to
    // close.
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return tracks;
    // Segments without a header name their streams only once packets are read.
    avformat_find_stream_info(format, nullptr);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        // Cover art is stored as a video stream but is not counted: a song with a cover gives
        // audio 1, video 0.
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            ++tracks.audio;
        else if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                 !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            ++tracks.video;
    }
    avformat_close_input(&format);
    return tracks;
}

void KivraMediaDetectionManager::logTracks(const Tracks& tracks)
{
    const auto flag = [](int count) { return count > 0 ? QStringLiteral("true") : QStringLiteral("false"); };
    Logger::common(QStringLiteral("[md] Video: %1 - Audio: %2 - Tracks: %3")
                       .arg(flag(tracks.video), flag(tracks.audio))
                       .arg(tracks.audio));
}

bool KivraMediaDetectionManager::hasMediaAtFileURL(const QString& path)
{
    if (path.isEmpty())
        return false;
    const Tracks tracks = readTracks(path);
    logTracks(tracks);
    return tracks.audio > 0 || tracks.video > 0;
}

void KivraMediaDetectionManager::hasMediaInFileAt(const QString& path, std::function<void(bool)> completion)
{
    Dispatch::background([path, completion = std::move(completion)] {
        const bool hasMedia = hasMediaAtFileURL(path);
        if (completion)
            completion(hasMedia);
    });
}

void KivraMediaDetectionManager::analyzeFileAt(const QString& path, std::function<void()> completion)
{
    const QPointer<KivraMediaDetectionManager> guard(this);
    Dispatch::background([guard, parts = m_parts, path, completion = std::move(completion)] {
        // A missing file bypasses the counter and its threshold: the failure is posted at once,
        // provided the manager still exists.
        if (!QFileInfo::exists(path)) {
            Dispatch::onMainThread([guard, path] {
                if (!guard)
                    return;
                // Only stopped here; the next schedule call or the destructor deletes it.
                if (guard->m_mediaDetectionTimer)
                    guard->m_mediaDetectionTimer->stop();
                Logger::common(QStringLiteral("[md] no file at path: ") + path);
                postVideoFailed();
            });
        } else {
            // A file that exists but cannot be opened reads as zero tracks, so it counts as a part
            // without video.
            const Tracks tracks = readTracks(path);
            logTracks(tracks);
            if (tracks.video == 0)
                parts->change([](qint64 count) { return count + 1; });
        }
        if (completion)
            completion();
    });
}

PlatformError KivraMediaDetectionManager::errorForAudioRecordingError(AudioRecordingError error)
{
    return RecordingErrors::error(error);
}

PlatformError KivraMediaDetectionManager::errorForVideoRecordingError(VideoRecordingError error)
{
    return RecordingErrors::error(error);
}

PlatformError KivraMediaDetectionManager::errorForVideoRecordingError(VideoRecordingError error,
                                                                      const QString& message)
{
    return RecordingErrors::error(error, message);
}
