/*
 * Takes the stream's buffers to the movie writer and reports the end when something breaks. A
 * buffer passes the gate, is shifted by the paused time and goes to the handler for its type. The
 * first complete frame opens the writer's session, and computer sound is held back until a screen
 * frame has gone through. If the writer has failed, the stream is stopped on a background thread,
 * and that path ends in one notification on the main thread. SCContext holds the stream, writer
 * and session state the handlers share.
 */
#include "recordings/RecordSCK.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "recordings/MovieWriter.h"
#include "recordings/MovieWriterInput.h"
#include "recordings/RecordingErrors.h"
#include "recordings/SCContext.h"

#include <QVariant>

namespace {
QString previousText(const std::optional<qint64>& value)
{
    return value ? QString::number(*value) : QString();
}

bool writerFailed(const std::shared_ptr<MovieWriter>& writer)
{
    return writer && writer->status() == MovieWriter::Status::failed;
}

// Both conditions matter: the writer is already writing after initVideo, but its session opens
// only at the first complete frame, and samples have no start time to be placed against before
// that.
bool writerWriting(const std::shared_ptr<MovieWriter>& writer)
{
    return writer && writer->status() == MovieWriter::Status::writing && SCContext::isSessionStarted();
}
} // namespace

void RecordSCK::streamDidOutputSampleBuffer(CaptureStream* stream, const SampleBuffer& incoming,
                                            SampleType type)
{
    // 1. Gate: buffers of an earlier stream, while paused, or broken.
    const std::shared_ptr<CaptureStream> current = SCContext::stream();
    // The raw pointer is only compared here, not followed, so a late call from a replaced stream
    // is recognised without touching that stream.
    if (!current || current.get() != stream || SCContext::isPaused() || !incoming.isValid())
        return;
    // 2. Pause shift.
    SampleBuffer buffer = incoming;
    // The offset is zero until a pause adds to it, and then the buffer passes unchanged. If
    // shifting fails, the buffer goes on with its own time.
    const MediaTime offset = SCContext::timeOffset();
    if (offset.value >= 1) {
        if (auto moved = SCContext::retimeSampleBuffer(incoming, offset))
            buffer = *moved;
    }
    switch (type) {
    case SampleType::Screen:
        handleScreenBuffer(buffer);
        break;
    case SampleType::Audio:
        handleSystemAudioBuffer(buffer);
        break;
    case SampleType::Microphone:
        // The microphone comes through its own record stream (the tap).
        break;
    }
}

// The end lies one frame after the last screen time, because that picture still has to be shown
// for its length. With a last time of 2000000 microseconds and a frame rate of 30, the end is 2 +
// 1/30, about 2.033 seconds. Nothing is returned before a frame has arrived in a started session.
std::optional<MediaTime> RecordSCK::videoEndTime() const
{
    const qint64 last = m_lastScreenUs.load();
    if (last == kNoScreenTime)
        return std::nullopt;
    return MediaTime::fromMicroseconds(last) + MediaTime{1, m_frameRate};
}

// Decides whether a frame is written, repeated or left out. Frames without a status are ignored,
// and an idle frame that comes before the session is counted and dropped, so a session opens on a
// complete picture.
void RecordSCK::handleScreenBuffer(const SampleBuffer& buffer)
{
    if (!buffer.frameStatus)
        return;
    const std::optional<MediaTime> lastWritten = SCContext::lastVideoPTS();
    if (*buffer.frameStatus == FrameStatus::Idle && lastWritten && SCContext::isSessionStarted()) {
        // Unchanged: the frame before shows on; after a second it is written
        // again.
        m_lastScreenUs = buffer.presentationTime.microseconds();
        // The time of the idle frame was noted just above, before this return, so videoEndTime
        // covers a still picture at the end even when it is not written again. Once the interval
        // has passed, the idle frame goes through the normal path and its time becomes the start
        // of the next interval.
        if ((buffer.presentationTime - *lastWritten).seconds() < idleFrameRepeatInterval) {
            ++m_framesIdle;
            return;
        }
    } else if (*buffer.frameStatus != FrameStatus::Complete) {
        if (buffer.frameStatus == FrameStatus::Idle)
            ++m_framesIdle;
        return;
    }
    const std::shared_ptr<MovieWriter> writer = SCContext::assetWriter();
    // The session starts at this frame's own time, so the movie begins with it instead of a gap.
    // The flag has to be set before the append below, because writerWriting asks for it.
    if (writer && writer->status() == MovieWriter::Status::writing && !SCContext::isSessionStarted()) {
        writer->startSessionAtSourceTime(buffer.presentationTime);
        SCContext::setSessionStartPTS(buffer.presentationTime);
        SCContext::setIsSessionStarted(true);
    }
    if (!SCContext::startTime())
        SCContext::setStartTime(QDateTime::currentDateTime());
    // The stream may have been taken away on another thread since the gate was passed.
    if (!SCContext::stream())
        return;
    // Keeps the time of the frame before for the error texts below. It is empty for the first
    // frame, so a failed first append is not logged as an append error.
    m_videoLastPTS = lastWritten ? std::optional<qint64>(lastWritten->value) : std::nullopt;
    SCContext::setLastVideoPTS(buffer.presentationTime);
    if (SCContext::isSessionStarted())
        m_lastScreenUs = buffer.presentationTime.microseconds();
    if (!m_isFirstVideoBufferDelivered) {
        Log::info(QStringLiteral("[re] first video buffer"));
        m_isFirstVideoBufferDelivered = true;
    }
    const std::shared_ptr<MovieWriterInput> input = SCContext::videoInput();
    if (input && input->isReadyForMoreMediaData() && writer) {
        // The session check comes first, so nothing is offered to the input while the writer is
        // not writing.
        const bool appended = writerWriting(writer) && input->appendSampleBuffer(buffer);
        if (appended) {
            ++m_framesAppended;
            if (m_delegate)
                m_delegate->recordSCKDidReceiveVideoSampleBuffer(this, buffer);
            if (!SCContext::recordingStarted())
                SCContext::setRecordingStarted(true);
            keepMicTrackFed(buffer.presentationTime);
        } else if (m_videoLastPTS) {
            Log::error(QStringLiteral("[re] video buffer failed to append: %1 - %2")
                           .arg(buffer.presentationTime.value)
                           .arg(*m_videoLastPTS));
        }
    } else if (input && writer)
        ++m_framesDropped;
    // Checked even when the input was not ready, since a failed writer may stop taking data
    // altogether.
    if (writerFailed(writer)) {
        Log::error(QStringLiteral("[re] video buffer failed: %1 - %2")
                       .arg(buffer.presentationTime.value)
                       .arg(previousText(m_videoLastPTS)));
        stopStreamWithFrameError();
    }
}

// Sound that arrives before the first screen frame is dropped, so the track does not begin ahead
// of the picture.
void RecordSCK::handleSystemAudioBuffer(const SampleBuffer& buffer)
{
    if (!SCContext::lastVideoPTS() || !SCContext::stream() || !SCContext::startTime())
        return;
    if (!m_isFirstAudioBufferDelivered) {
        Log::info(QStringLiteral("[re] first audio buffer"));
        m_isFirstAudioBufferDelivered = true;
    }
    const std::shared_ptr<MovieWriter> writer = SCContext::assetWriter();
    const std::shared_ptr<MovieWriterInput> input = SCContext::systemAudioInput();
    if (input && input->isReadyForMoreMediaData() && writer) {
        if (writerWriting(writer) && input->appendSampleBuffer(buffer)) {
            if (m_delegate)
                m_delegate->recordSCKDidReceiveSystemAudioSampleBuffer(this, buffer);
        } else if (m_audioLastPTS) {
            Log::error(QStringLiteral("[re] audio buffer failed to append: %1 - %2")
                           .arg(buffer.presentationTime.value)
                           .arg(*m_audioLastPTS));
        }
    }
    if (writerFailed(writer)) {
        Log::error(QStringLiteral("[re] audio buffer failed: %1 - %2")
                       .arg(buffer.presentationTime.value)
                       .arg(previousText(m_audioLastPTS)));
        stopStreamWithFrameError();
    }
    // Holds the last buffer seen, whether or not it was appended.
    m_audioLastPTS = buffer.presentationTime.value;
}

void RecordSCK::logFrameCounts() const
{
    // The counters are read one by one, so during a running recording the three figures may not
    // belong to the same instant.
    Log::info(QStringLiteral("[re] frames: %1 written, %2 idle, %3 dropped while the writer was busy")
                  .arg(m_framesAppended.load())
                  .arg(m_framesIdle.load())
                  .arg(m_framesDropped.load()));
}

void RecordSCK::stopStreamWithFrameError()
{
    // A failed writer is noticed again at each later buffer; the atomic exchange lets only the
    // first call start the stop.
    if (m_isFrameErrorReported.exchange(true))
        return;
    const std::shared_ptr<CaptureStream> stream = SCContext::stream();
    if (!stream)
        return;
    // Weak pointers keep the waiting task from holding the recorder or stream alive after a normal
    // stop.
    std::weak_ptr<RecordSCK> weak = weak_from_this();
    std::weak_ptr<CaptureStream> weakStream = stream;
    // Stopping waits for the stream's threads; never on the sample queue itself.
    Dispatch::background([weak, weakStream] {
        auto stream = weakStream.lock();
        if (!stream)
            return;
        stream->stopCapture([weak, weakStream](std::optional<PlatformError> failure) {
            Log::error(QStringLiteral("[re] frame error: ") +
                       (failure ? failure->localizedDescription() : QString()));
            auto self = weak.lock();
            auto stream = weakStream.lock();
            // By the time the stop has finished, another stream may be current; its recording must
            // not be ended by this error.
            if (self && stream && SCContext::stream() == stream)
                self->streamDidStopWithError(stream.get(),
                                             RecordingErrors::error(VideoRecordingError::frameError));
        });
    });
}

// The stop can be reported by the stream and by stopStreamWithFrameError, possibly on different
// threads. Only the first report is posted.
void RecordSCK::streamDidStopWithError(CaptureStream* stream, const std::optional<PlatformError>& error)
{
    Q_UNUSED(stream);
    if (m_stopReported.exchange(true))
        return;
    if (error) {
        Log::error(QStringLiteral("[re] didStopWithError stream with error: ") + error->debugDescription());
        reportStop(error);
    } else {
        Log::error(QStringLiteral("[re] didStopWithError stream with unknown error"));
        reportStop(RecordingErrors::error(VideoRecordingError::stopUnknownError));
    }
}

// The error must hold a value, since it is read without a check; both calls above pass one. It is
// copied because the notification goes out later on the main thread.
void RecordSCK::reportStop(const std::optional<PlatformError>& error)
{
    const PlatformError value = *error;
    Dispatch::asyncMain([value] {
        NotificationCenter::defaultCenter().post(SCContext::didStopRecordingNotification,
                                                 QVariant::fromValue(value));
    });
}
