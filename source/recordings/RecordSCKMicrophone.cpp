/*
 * Feeds the movie's microphone track and covers its gaps with silence. Chunks reach handleMicChunk
 * on the record stream's thread, become timed buffers, are brought to the track's format, silenced
 * if needed, metered and appended. The end time of the track, moved on by sound and silence alike,
 * tells how much silence is missing before a late buffer, while no sound comes, and at the finish.
 * Changing the microphone replaces the stream held by SCContext; a generation number and a
 * comparison with that stream turn away work left over from the previous one.
 */
#include "recordings/RecordSCK.h"

#include "foundation/Logger.h"
#include "foundation/VeskPreferences.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/AudioDevices.h"
#include "platform/desktop/AudioRecordStream.h"
#include "recordings/DownmixToMono.h"
#include "recordings/MicLevelMeter.h"
#include "recordings/MovieWriter.h"
#include "recordings/MovieWriterInput.h"
#include "recordings/SCContext.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <cstring>

namespace {
// The microphone is asked for in this format; the server converts.
AudioStreamFormat requestedMicFormat()
{
    AudioStreamFormat format;
    format.sample = AudioStreamFormat::Sample::Float32;
    format.sampleRate = 48000;
    format.channels = 2;
    return format;
}

// The planar formats expect one pointer per channel, the interleaved ones a single pointer, which
// matches how the plane arrays are filled for swr_convert.
AVSampleFormat sampleFormatOf(const PcmFormat& format)
{
    if (format.sampleType == PcmSampleType::Int16)
        return format.interleaved ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S16P;
    return format.interleaved ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
}

// A planar float copy of an interleaved chunk.
PcmBuffer pcmFromChunk(const AudioChunk& chunk)
{
    const int channels = chunk.format.channels;
    PcmBuffer pcm(PcmFormat::float32(chunk.format.sampleRate, channels, false), chunk.frames);
    pcm.setFrameLength(chunk.frames);
    for (int c = 0; c < channels; ++c) {
        float* out = pcm.floatChannel(c);
        for (qsizetype i = 0; i < chunk.frames; ++i) {
            // Channel c of frame i sits at i * channels + c: in stereo, channel 1 of frame 3 is at
            // index 7. 16-bit values are divided by 32768, so -32768 becomes -1.0 and 16384
            // becomes 0.5.
            if (chunk.format.sample == AudioStreamFormat::Sample::Float32)
                out[i] = static_cast<const float*>(chunk.data)[i * channels + c];
            else
                out[i] = float(static_cast<const qint16*>(chunk.data)[i * channels + c]) / 32768.0f;
        }
    }
    return pcm;
}
} // namespace

// --- Normalisation: every buffer in the track's format.

SampleBuffer RecordSCK::normalizedMicBuffer(const SampleBuffer& buffer)
{
    // The buffer comes back unchanged when it already fits the track, and also when it has no
    // format, holds no frames or cannot be converted.
    if (!buffer.format)
        return buffer;
    const PcmBuffer pcm = pcmFromSampleBuffer(buffer);
    const PcmFormat input = pcm.format();
    PcmFormat reference;
    {
        QMutexLocker locker(&m_micTrackLock);
        // Silence written before any sound may have set the format already, through
        // primeMicReferenceFormat(); then even the first real buffer is converted.
        if (!m_micReferenceFormat) {
            // The first microphone buffer decides the format of the track.
            m_micReferenceFormat = input;
            return buffer;
        }
        reference = *m_micReferenceFormat;
    }
    if (input == reference)
        return buffer;
    // The converter is kept from buffer to buffer, because a resampler carries samples over from
    // one call to the next. It is rebuilt when the input format differs from the one it was made
    // for.
    if (!m_micFormatConverter || !m_micConverterInput || !(*m_micConverterInput == input)) {
        swr_free(&m_micFormatConverter);
        AVChannelLayout inLayout;
        AVChannelLayout outLayout;
        av_channel_layout_default(&inLayout, input.channels);
        av_channel_layout_default(&outLayout, reference.channels);
        int status = swr_alloc_set_opts2(&m_micFormatConverter, &outLayout, sampleFormatOf(reference),
                                         int(reference.sampleRate), &inLayout, sampleFormatOf(input),
                                         int(input.sampleRate), 0, nullptr);
        if (status >= 0)
            status = swr_init(m_micFormatConverter);
        if (status < 0) {
            // With the converter and its input format both cleared, the next buffer that differs
            // tries the set-up again.
            swr_free(&m_micFormatConverter);
            m_micConverterInput.reset();
        } else {
            m_micConverterInput = input;
            Log::info(QStringLiteral("[re] mic format changed, converting ") + input.description() +
                      QStringLiteral(" -> ") + reference.description());
        }
    }
    if (!m_micFormatConverter || pcm.frameLength() == 0)
        return buffer;
    // 480 frames from 48000 to 44100 Hz give 441 + 64 = 505. The extra 64 leave room for samples
    // the resampler held back earlier.
    const qsizetype capacity =
        qsizetype(std::ceil(double(pcm.frameLength()) * reference.sampleRate / input.sampleRate)) + 64;
    PcmBuffer output(reference, capacity);
    uint8_t* outPlanes[8] = {};
    const uint8_t* inPlanes[8] = {};
    for (int i = 0; i < output.bufferCount() && i < 8; ++i)
        outPlanes[i] = output.data(i);
    for (int i = 0; i < pcm.bufferCount() && i < 8; ++i)
        inPlanes[i] = pcm.data(i);
    const int produced =
        swr_convert(m_micFormatConverter, outPlanes, int(capacity), inPlanes, int(pcm.frameLength()));
    if (produced <= 0) {
        Log::error(QStringLiteral("[re] mic format conversion failed: ") +
                   (produced < 0 ? QString::number(produced) : QStringLiteral("unknown")));
        return buffer;
    }
    output.setFrameLength(produced);
    return makeAudioSampleBuffer(buffer.presentationTime, output);
}

// --- Appending, gaps and silence.

bool RecordSCK::appendMicBuffer(const SampleBuffer& buffer)
{
    const std::shared_ptr<MovieWriterInput> input = SCContext::micInput();
    const std::shared_ptr<MovieWriter> writer = SCContext::assetWriter();
    if (!input || !writer || writer->status() != MovieWriter::Status::writing ||
        !SCContext::isSessionStarted())
        return false;
    // Held from the gap check until the new end is stored, so the silence feed, which runs on
    // another thread, cannot put a buffer in between.
    QMutexLocker locker(&m_micTrackLock);
    fillMicGap(buffer, input);
    // On a refusal the end of the track does not move past this buffer, so the lost stretch counts
    // towards the gap measured for the next one.
    if (!input->isReadyForMoreMediaData() || !input->appendSampleBuffer(buffer))
        return false;
    if (const auto end = endPresentationTime(buffer))
        m_micTrackEndPTS = end;
    SCContext::setHasMicAudio(true);
    // keepMicTrackFed() sets this flag when it begins to feed silence; clearing it here lets the
    // next stall be logged again.
    if (m_isFeedingMicSilence) {
        m_isFeedingMicSilence = false;
        Log::info(QString::asprintf("[re] mic buffers resumed at %lf, silence feed stopped",
                                    buffer.presentationTime.seconds()));
    }
    if (m_delegate)
        m_delegate->recordSCKDidReceiveMicAudioSampleBuffer(this, buffer);
    return true;
}

// Compares the buffer's start with the end of the track. If the track ends at 10.00 s, a buffer at
// 10.03 is left alone, while one at 10.20 gets 0.20 s of silence first. An overlap gives a
// negative gap and is left alone too. Called with micTrackLock held.
void RecordSCK::fillMicGap(const SampleBuffer& buffer, const std::shared_ptr<MovieWriterInput>& input)
{
    if (!m_micTrackEndPTS || !m_micReferenceFormat)
        return;
    const double gap = (buffer.presentationTime - *m_micTrackEndPTS).seconds();
    if (!std::isfinite(gap) || gap < micGapFillThreshold)
        return;
    Log::info(QString::asprintf("[re] mic gap of %.3fs at %lf, filling with silence", gap,
                                m_micTrackEndPTS->seconds()));
    appendMicSilence(buffer.presentationTime, input);
}

// Writes silence from the end of the track to the target in pieces of at most one second, with
// micTrackLock held by the caller. 2.5 s at 48000 Hz become 48000, 48000 and 24000 frames. If the
// input is busy or refuses a piece, the loop ends early; the end time then marks what was really
// written, and a later call goes on from there.
void RecordSCK::appendMicSilence(MediaTime target, const std::shared_ptr<MovieWriterInput>& input)
{
    const std::shared_ptr<MovieWriter> writer = SCContext::assetWriter();
    if (!m_micTrackEndPTS || !m_micReferenceFormat || !writer ||
        writer->status() != MovieWriter::Status::writing || !SCContext::isSessionStarted())
        return;
    const PcmFormat format = *m_micReferenceFormat;
    double remaining = (target - *m_micTrackEndPTS).seconds();
    while (remaining > 0) {
        if (!input->isReadyForMoreMediaData())
            break;
        const double chunk = std::min(micGapFillChunk, remaining);
        // Rounded down so the silence does not run past the target. Less than one frame left gives
        // 0, which ends the loop.
        const qsizetype frames = qsizetype(std::floor(format.sampleRate * chunk));
        if (frames == 0)
            break;
        PcmBuffer silence(format, frames);
        silence.setFrameLength(frames);
        silence.zero();
        const SampleBuffer buffer = makeAudioSampleBuffer(*m_micTrackEndPTS, silence);
        if (!input->appendSampleBuffer(buffer))
            break;
        if (m_delegate)
            m_delegate->recordSCKDidReceiveMicAudioSampleBuffer(this, buffer);
        // Moved on by the frames written, not by the chunk's seconds, so a fraction lost to
        // rounding stays in the remaining time.
        m_micTrackEndPTS = *m_micTrackEndPTS + MediaTime{frames, qint32(format.sampleRate)};
        remaining = (target - *m_micTrackEndPTS).seconds();
    }
}

// Called with the picture's time, this fills a track that has fallen behind because the microphone
// is off, muted or stalled. It stops one second short of the picture, to leave room for real sound
// that is still on its way.
void RecordSCK::keepMicTrackFed(MediaTime videoTime)
{
    const std::shared_ptr<MovieWriterInput> input = SCContext::micInput();
    const std::shared_ptr<MovieWriter> writer = SCContext::assetWriter();
    if (!input || !writer || writer->status() != MovieWriter::Status::writing ||
        !SCContext::isSessionStarted())
        return;
    QMutexLocker locker(&m_micTrackLock);
    // Before anything has been written, the lag is counted from the start of the session, so a
    // microphone that joins late still lines up with the picture.
    std::optional<MediaTime> base = m_micTrackEndPTS;
    if (!base)
        base = SCContext::sessionStartPTS();
    if (!base)
        return;
    const MediaTime target = videoTime - MediaTime::fromSeconds(micSilenceLeadMargin);
    const double lag = (target - *base).seconds();
    const bool stalled = m_recordMic && !m_isMicMuted;
    // With the picture at 10 s and the track's end at 7.5 s, the target is 9 s and the lag 1.5 s.
    // A microphone that is off gets the silence now; a live one is given until the lag reaches 2
    // s, since its buffers may only be late.
    const double threshold = stalled ? micStallThreshold : 1.0;
    if (!std::isfinite(lag) || lag < threshold)
        return;
    if (!m_micReferenceFormat)
        primeMicReferenceFormat();
    if (!m_micTrackEndPTS)
        m_micTrackEndPTS = base;
    if (!m_isFeedingMicSilence) {
        m_isFeedingMicSilence = true;
        Log::info(QString::asprintf("[re] mic %s at %lf, feeding the track with silence",
                                    stalled ? "stalled" : "off", base->seconds()));
    }
    appendMicSilence(target, input);
}

// Unlike the running feed, this keeps no margin and fills right up to the end of the picture. It
// has to run while the writer is still writing; after that it returns without adding anything.
void RecordSCK::closeMicTrack(MediaTime videoEnd)
{
    const std::shared_ptr<MovieWriterInput> input = SCContext::micInput();
    const std::shared_ptr<MovieWriter> writer = SCContext::assetWriter();
    if (!input || !writer || writer->status() != MovieWriter::Status::writing ||
        !SCContext::isSessionStarted())
        return;
    QMutexLocker locker(&m_micTrackLock);
    if (!m_micTrackEndPTS)
        m_micTrackEndPTS = SCContext::sessionStartPTS();
    if (!m_micTrackEndPTS)
        return;
    if (!m_micReferenceFormat)
        primeMicReferenceFormat();
    if ((videoEnd - *m_micTrackEndPTS).seconds() >= micGapFillThreshold)
        appendMicSilence(videoEnd, input);
}

// Picks the track's format when silence is needed before any microphone buffer has set one. Later
// buffers are converted to it, for example from 48000 to 44100 Hz.
bool RecordSCK::primeMicReferenceFormat()
{
    // Called with micTrackLock held.
    const PcmFormat format = PcmFormat::float32(44100, VeskPreferences::shouldRecordInMono() ? 1 : 2, false);
    m_micReferenceFormat = format;
    Log::info(QStringLiteral("[re] mic track primed with ") + format.description());
    return true;
}

// --- The tap.

void RecordSCK::zeroIfSilenced(SampleBuffer& buffer)
{
    bool silence = m_isMicMuted.load();
    if (!silence) {
        QMutexLocker locker(&m_micSwitchLock);
        silence = monotonicNanoseconds() < m_micSwitchSilenceDeadline;
    }
    // The samples are zeroed but the buffer keeps its length and time, so the track goes on
    // without a gap. Zero bytes mean silence for both 16-bit and float samples.
    if (silence)
        buffer.audio.fill(0);
}

// Silences the 0.3 s (300,000,000 ns) that follow a switch of microphone. A second switch within
// that time starts the count afresh.
void RecordSCK::armMicSwitchSilence()
{
    QMutexLocker locker(&m_micSwitchLock);
    m_micSwitchSilenceDeadline = monotonicNanoseconds() + quint64(micSwitchSettleTime * 1e9);
}

// Holds micTapLock for the whole chunk, which is what waitForMicTap() relies on: once it gets the
// lock, the chunk that was being handled is done.
void RecordSCK::handleMicChunk(const std::shared_ptr<AudioRecordStream>& engine, const AudioChunk& chunk)
{
    QMutexLocker tapLocker(&m_micTapLock);
    // A chunk from a stream that has been replaced, or taken out during a switch, is dropped here.
    if (SCContext::audioEngine() != engine)
        return;
    if (!m_isFirstMicBufferDelivered.exchange(true))
        Log::info(QStringLiteral("[re] first mic buffer"));
    if (!m_recordMic || SCContext::isPaused() || !SCContext::stream() || !SCContext::startTime())
        return;
    if (chunk.frames <= 0 || !chunk.format.isReady())
        return;
    PcmBuffer pcm = pcmFromChunk(chunk);
    if (VeskPreferences::shouldRecordInMono())
        downmixToMono(pcm);
    SampleBuffer buffer = makeAudioSampleBuffer(MediaTime::fromMicroseconds(chunk.hostTimeNs / 1000), pcm);
    // The time offset is applied before the buffer reaches the track, because gaps are measured on
    // the movie's timeline. If no moved copy comes back, the buffer keeps its own time.
    const MediaTime offset = SCContext::timeOffset();
    if (offset.value >= 1) {
        if (auto moved = SCContext::retimeSampleBuffer(buffer, offset))
            buffer = *moved;
    }
    buffer = normalizedMicBuffer(buffer);
    // Done after the conversion, so that sound the resampler carried over from an earlier chunk is
    // silenced too, and before the meter, so that a muted microphone shows no level.
    zeroIfSilenced(buffer);
    SCContext::micLevelMeter().process(pcmFromSampleBuffer(buffer));
    const std::shared_ptr<MovieWriterInput> input = SCContext::micInput();
    const std::shared_ptr<MovieWriter> writer = SCContext::assetWriter();
    if (input && input->isReadyForMoreMediaData() && writer &&
        writer->status() == MovieWriter::Status::writing && SCContext::isSessionStarted()) {
        appendMicBuffer(buffer);
    } else if (writer && writer->status() == MovieWriter::Status::failed) {
        Log::error(QStringLiteral("[re] mic buffer failed to append"));
        // A failed writer takes no further data, so the whole capture is stopped, whereas a busy
        // one costs just this chunk.
        stopStreamWithFrameError();
    }
}

bool RecordSCK::installMicTap(const std::shared_ptr<AudioRecordStream>& engine)
{
    std::weak_ptr<RecordSCK> weak = weak_from_this();
    std::weak_ptr<AudioRecordStream> weakEngine = engine;
    return engine->installTap([weak, weakEngine](const AudioChunk& chunk) {
        auto self = weak.lock();
        auto engine = weakEngine.lock();
        if (self && engine)
            self->handleMicChunk(engine, chunk);
    });
}

// With no saved choice the default source is returned and nothing is stored, so the recording
// keeps following the default.
QString RecordSCK::resolveMicrophoneSource()
{
    const AudioDevices::Snapshot devices = AudioDevices::query();
    Log::info(QStringLiteral("[re] mic default device = ") + devices.defaultSource);
    const QString saved = VeskPreferences::lastAudioID();
    if (saved.isEmpty())
        return devices.defaultSource;
    for (const CaptureDevice& device : devices.microphones)
        if (device.uniqueId == saved)
            return saved;
    // The saved microphone is gone: record from the default and keep it as the choice.
    Log::error(QStringLiteral("[re] Device ") + saved + QStringLiteral(" not found."));
    VeskPreferences::setLastAudioId(devices.defaultSource);
    Log::info(QStringLiteral("[re] mic set default device = ") +
              (devices.defaultSource.isEmpty() ? QStringLiteral("failed") : QStringLiteral("successful")));
    return devices.defaultSource;
}

// Replaces the record stream and arranges for its tap, but does not wait for the tap to be in
// place. Used both for a first set-up and for a switch in mid-recording.
void RecordSCK::prepareMicRecording()
{
    if (auto previous = SCContext::audioEngine()) {
        // Cleared before the old stream is retired, so chunks it still delivers fail the
        // comparison in handleMicChunk().
        SCContext::setAudioEngine(nullptr);
        SCContext::retireAudioEngine(previous);
    }
    const QString source = resolveMicrophoneSource();
    auto engine = std::make_shared<AudioRecordStream>(source, requestedMicFormat());
    // A microphone that goes away leaves the track to the silence feed.
    engine->setFailureHandler([source](const QString& error) {
        Log::error(QStringLiteral("[re] microphone %1 stopped: %2").arg(source, error));
    });
    // Published before the tap is installed, since handleMicChunk() accepts chunks from this
    // stream alone.
    SCContext::setAudioEngine(engine);
    const std::optional<QString> output = AudioDevices::defaultOutputDeviceName();
    const QString outputName = output.value_or(QString());
    // Used for the log line only. "External Speakers" counts as false, "Speakers" as true.
    const bool builtIn = outputName.toLower().contains(QStringLiteral("speakers")) &&
                         !outputName.toLower().contains(QStringLiteral("external"));
    Logger::common(QStringLiteral("[re] output: ") + outputName + QStringLiteral(" build-in: ") +
                   (builtIn ? QStringLiteral("true") : QStringLiteral("false")));
    m_isFirstMicBufferDelivered = false;
    m_micTapRetryCount = 0;
    // Each set-up takes a new number and the callback below keeps its own copy, so one that
    // answers late can tell that a newer switch or a disable has happened.
    const int generation = ++m_micTapGeneration;

    std::weak_ptr<RecordSCK> weak = weak_from_this();
    // Held weakly because the stream keeps the tap: a strong pointer in it would make the stream
    // keep itself alive.
    std::weak_ptr<AudioRecordStream> weakEngine = engine;
    auto tap = [weak, weakEngine](const AudioChunk& chunk) {
        auto self = weak.lock();
        auto engine = weakEngine.lock();
        if (self && engine)
            self->handleMicChunk(engine, chunk);
    };
    // Retries run on the main thread, 0.2 s apart, at most five times.
    Dispatch::onMainThread([weak, weakEngine, tap, generation] {
        auto self = weak.lock();
        auto engine = weakEngine.lock();
        if (!self || !engine)
            return;
        AudioRecordStream::installTapWhenReady(
            engine, tap, self.get(), [weak, weakEngine, generation](bool installed, int retries) {
                // Retries may have taken a while, so the recorder, the stream and the generation
                // are all checked again before anything is changed or started.
                auto self = weak.lock();
                auto engine = weakEngine.lock();
                if (!self || !engine || RecordSCK::activeRecorder() != self)
                    return;
                self->m_micTapRetryCount = retries;
                if (generation != self->m_micTapGeneration.load() || SCContext::audioEngine() != engine) {
                    Log::info(QStringLiteral("[re] mic tap retry superseded by a newer mic switch"));
                    return;
                }
                if (!installed) {
                    Log::error(QStringLiteral("[re] mic input format not ready: ") +
                               engine->inputFormat().description());
                    Log::error(QStringLiteral(
                        "[re] mic input never became available, recording continues without mic"));
                    return;
                }
                if (retries > 0)
                    Log::info(
                        QString::asprintf("[re] mic tap installed after %lli retries", qint64(retries)));
                // When the recording is already under way the stream is started from here; before
                // the first frame the start is left to a separate startMicRecording() call.
                if (SCContext::stream() && SCContext::startTime())
                    self->startMicRecording();
            });
    });
}

void RecordSCK::startMicRecording()
{
    std::weak_ptr<RecordSCK> weak = weak_from_this();
    Dispatch::asyncMain([weak] {
        // Looked up when the main thread gets to it, not when the start was asked for, so after a
        // quick switch the current stream is the one started.
        auto engine = SCContext::audioEngine();
        if (!engine || !weak.lock())
            return;
        // Starting waits for the server's answer: off the main thread.
        Dispatch::background([engine] {
            // The strong pointer captured here keeps the stream alive until start() returns, even
            // if it is replaced meanwhile.
            QString error;
            if (engine->start(&error))
                Log::info(QStringLiteral("[re] audio engine started"));
            else
                Log::error(QStringLiteral("[re] failed to start audio: ") + error);
        });
    });
}

// --- Changes during a recording.

void RecordSCK::audioDeviceChanged(const Notification& notification)
{
    // Outside a running recording the change is ignored here.
    if (activeRecorder().get() != this || !SCContext::stream() || !SCContext::startTime())
        return;
    // A notification that carries no device, or one without audio, means the microphone is to be
    // turned off.
    if (!notification.object.canConvert<CaptureDevice>() || !notification.object.isValid()) {
        disableMicMidRecording();
        return;
    }
    const CaptureDevice device = notification.object.value<CaptureDevice>();
    if (!device.hasAudio()) {
        disableMicMidRecording();
        return;
    }
    // Disabling mutes but leaves m_recordMic set, so a microphone turned off and on again takes
    // the switch path below, which also lifts the mute. Just a recording that began without one
    // goes through enableMicMidRecording().
    if (!m_recordMic) {
        enableMicMidRecording(device);
        return;
    }
    m_isMicMuted = false;
    UserDefaults::standard().setObject(QStringLiteral("micDevice"), device.localizedName);
    // Armed before the new stream is prepared, so the silence already covers its first chunks if
    // they come within 0.3 s.
    armMicSwitchSilence();
    std::weak_ptr<RecordSCK> weak = weak_from_this();
    Dispatch::background([weak, device] {
        if (auto self = weak.lock()) {
            self->prepareMicRecording();
            self->startMicRecording();
            Logger::common(QStringLiteral("[re] mic changed from recording controls: ") +
                           device.localizedName);
        }
    });
}

void RecordSCK::enableMicMidRecording(const CaptureDevice& device)
{
    // The track has to exist in the writer already; without an input for it the settings are left
    // as they were.
    if (!SCContext::micInput()) {
        Logger::common(
            QStringLiteral("[re] mic enabled from recording controls, but there is no writer input to fill"));
        return;
    }
    m_isMicMuted = false;
    // Set before the stream is prepared, since handleMicChunk() drops chunks while this is false.
    m_recordMic = true;
    UserDefaults::standard().setObject(QStringLiteral("recordMic"), true);
    UserDefaults::standard().setObject(QStringLiteral("micDevice"), device.localizedName);
    SCContext::setShouldAdjustVolume(m_recordMic && m_recordSA);
    std::weak_ptr<RecordSCK> weak = weak_from_this();
    Dispatch::background([weak, device] {
        if (auto self = weak.lock()) {
            self->prepareMicRecording();
            self->startMicRecording();
            Logger::common(QStringLiteral("[re] mic added mid-recording: ") + device.localizedName);
        }
    });
}

// The mute makes keepMicTrackFed() use its shorter threshold, so silence takes over sooner once
// chunks stop coming.
void RecordSCK::disableMicMidRecording()
{
    m_isMicMuted = true;
    // Makes a tap installation that is still pending count as superseded, so it does not start the
    // microphone again.
    ++m_micTapGeneration;
    if (auto engine = SCContext::audioEngine())
        Dispatch::background([engine] { engine->stop(); });
    Logger::common(QStringLiteral("[re] mic disabled from recording controls"));
}
