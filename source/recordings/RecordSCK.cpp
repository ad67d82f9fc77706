/*
 * Sets up and tears down a recording engine and converts audio between timed sample buffers and
 * raw PCM. The constructor registers for microphone changes and has the pointer window set up on
 * the main thread; the destructor undoes the registration. One weak global behind a lock names the
 * current engine. The two converters mirror each other: both lay the planes of non-interleaved
 * audio one after another, so what one writes the other can read.
 */
#include "recordings/RecordSCK.h"

#include "foundation/VeskPreferences.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "recordings/MousePointerWindow.h"
#include "recordings/PointerEventMonitor.h"
#include "recordings/RecordingNotifications.h"
#include "recordings/SCContext.h"

#include <QMutex>

extern "C" {
#include <libswresample/swresample.h>
}

#include <cstring>

namespace {
QMutex g_activeLock;
// Weak, so this entry does not keep a finished engine alive; once it is gone, activeRecorder()
// returns null.
std::weak_ptr<RecordSCK> g_activeRecorder;
} // namespace

RecordSCK::RecordSCK(RecordSCKDelegate* delegate, const QString& directory)
    : m_delegate(delegate), m_saveDirectory(directory), m_isHLS(VeskPreferences::shouldUploadWithHLS())
{
    m_observer = NotificationCenter::defaultCenter().addObserver(
        RecordingNotifications::audioDeviceChanged(),
        [this](const Notification& notification) { audioDeviceChanged(notification); }, this);
    Dispatch::asyncMain([] { MousePointerWindow::setUp(); });
}

RecordSCK::~RecordSCK()
{
    // The callback registered in the constructor holds a bare this, so it must not outlive the
    // engine.
    NotificationCenter::defaultCenter().removeObserver(this);
    swr_free(&m_micFormatConverter);
}

std::shared_ptr<RecordSCK> RecordSCK::activeRecorder()
{
    QMutexLocker locker(&g_activeLock);
    return g_activeRecorder.lock();
}

void RecordSCK::setActiveRecorder(const std::shared_ptr<RecordSCK>& engine)
{
    QMutexLocker locker(&g_activeLock);
    g_activeRecorder = engine;
}

bool RecordSCK::isRecording() const
{
    return SCContext::stream() && SCContext::startTime().has_value();
}

std::optional<StreamConfiguration> RecordSCK::streamConfiguration() const
{
    QMutexLocker locker(&m_configurationLock);
    return m_streamConfiguration;
}

std::optional<MediaTime> RecordSCK::endPresentationTime(const SampleBuffer& buffer)
{
    if (!buffer.format || buffer.format->sampleRate <= 0)
        return std::nullopt;
    // 480 samples at 48000 Hz end 0.01 s after the start.
    return buffer.presentationTime + MediaTime{buffer.sampleCount, buffer.format->sampleRate};
}

SampleBuffer RecordSCK::makeAudioSampleBuffer(MediaTime presentationTime, const PcmBuffer& pcm)
{
    SampleBuffer buffer;
    buffer.type = SampleType::Microphone;
    buffer.presentationTime = presentationTime;
    const PcmFormat& format = pcm.format();
    AudioFormat audio;
    audio.sampleRate = int(format.sampleRate);
    audio.channels = format.channels;
    audio.sample =
        format.sampleType == PcmSampleType::Int16 ? AudioFormat::Sample::Int16 : AudioFormat::Sample::Float32;
    audio.interleaved = format.interleaved;
    buffer.format = audio;
    // The length of one sample, not of the buffer: endPresentationTime() works from sampleCount
    // instead.
    buffer.duration = MediaTime{1, audio.sampleRate};
    buffer.sampleCount = int(pcm.frameLength());
    for (int i = 0; i < pcm.bufferCount(); ++i)
        buffer.audio.append(reinterpret_cast<const char*>(pcm.data(i)), pcm.bytesInBuffer());
    return buffer;
}

PcmBuffer RecordSCK::pcmFromSampleBuffer(const SampleBuffer& buffer)
{
    if (!buffer.format)
        return {};
    const AudioFormat& audio = *buffer.format;
    PcmFormat format = audio.sample == AudioFormat::Sample::Float32
                           ? PcmFormat::float32(audio.sampleRate, audio.channels, audio.interleaved)
                           : PcmFormat::int16(audio.sampleRate, audio.channels, audio.interleaved);
    PcmBuffer pcm(format, buffer.sampleCount);
    pcm.setFrameLength(buffer.sampleCount);
    const qsizetype bytes = pcm.bytesInBuffer();
    // With planes of 1920 bytes, plane 1 starts at byte 1920. A plane the data does not cover in
    // full is skipped, so nothing is read past the end.
    for (int i = 0; i < pcm.bufferCount(); ++i)
        if ((i + 1) * bytes <= buffer.audio.size())
            std::memcpy(pcm.data(i), buffer.audio.constData() + i * bytes, size_t(bytes));
    return pcm;
}
