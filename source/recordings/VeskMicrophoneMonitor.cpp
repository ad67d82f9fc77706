/*
 * Meters the first channel of a microphone and turns it into a detected or not detected state. The
 * record stream hands chunks to a tap, which gathers them in a mutex-guarded Output; the meter
 * timer empties that Output, converts it to decibels, posts the result and updates the state.
 * Choosing a device only builds the stream, and startMonitoring() has to follow before anything is
 * read. Attaching is asynchronous, so a generation number tells a current callback from one that a
 * later stop or start has overtaken.
 */
#include "recordings/VeskMicrophoneMonitor.h"

#include "foundation/Logger.h"
#include "foundation/PermissionsCheck.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/AudioRecordStream.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The monitor's small stream: float samples, 20 ms a read.
const AudioStreamFormat MonitorFormat{AudioStreamFormat::Sample::Float32, 44100, 2};
constexpr int MonitorFragmentMs = 20;
constexpr int StartTimeoutMs = 1000;

bool microphoneAuthorised()
{
    return PermissionsCheck::shared().hasPermission(PermissionsCheck::Microphone);
}

} // namespace

// What the tap gathers between two readings, from the first channel only.
struct VeskMicrophoneMonitor::Output
{
    QMutex lock;
    Levels levels;
    int channels = 0;

    void take(const AudioChunk& chunk)
    {
        // The work is done on locals and the lock is taken only to merge them, so a reading waits
        // for three updates and not for a whole chunk.
        const int channelCount = chunk.format.channels;
        if (channelCount <= 0 || chunk.format.sample != AudioStreamFormat::Sample::Float32)
            return;
        const auto* samples = static_cast<const float*>(chunk.data);
        float peak = 0;
        double sum = 0;
        for (qsizetype frame = 0; frame < chunk.frames; ++frame) {
            // Samples are interleaved: with 2 channels, the first channel sits at indexes 0, 2, 4
            // and so on.
            const float value = samples[frame * channelCount];
            peak = std::max(peak, std::fabs(value));
            sum += double(value) * value;
        }
        const QMutexLocker locker(&lock);
        levels.peak = std::max(levels.peak, peak);
        levels.sumOfSquares += sum;
        levels.samples += chunk.frames;
    }

    Levels takeLevels()
    {
        const QMutexLocker locker(&lock);
        // Copy and reset share one lock, so a chunk falls into exactly one reading: none is lost
        // between the two lines or counted twice.
        const Levels taken = levels;
        levels = {};
        return taken;
    }
};

int VeskMicrophoneMonitor::levelBand(float level)
{
    // The comparison is strict: -30 is first exceeded by -25 and gives 2, and exactly -40 also
    // gives 2, because -40 does not exceed itself.
    for (size_t band = 0; band < levelThresholds.size(); ++band)
        if (levelThresholds[band] > level)
            return static_cast<int>(band);
    return -1;
}

VeskMicrophoneMonitor& VeskMicrophoneMonitor::shared()
{
    // Kept until the process ends.
    static VeskMicrophoneMonitor* const monitor = new VeskMicrophoneMonitor;
    return *monitor;
}

VeskMicrophoneMonitor::VeskMicrophoneMonitor(QObject* parent) : QObject(parent)
{
    m_meterTimer.setInterval(ReadIntervalMs);
    connect(&m_meterTimer, &QTimer::timeout, this, &VeskMicrophoneMonitor::readMonitor);
}

VeskMicrophoneMonitor::~VeskMicrophoneMonitor()
{
    m_meterTimer.stop();
    if (m_micInput)
        m_micInput->removeTap();
}

QString VeskMicrophoneMonitor::monitoredSource() const
{
    return m_micInput ? m_micInput->sourceName() : QString();
}

void VeskMicrophoneMonitor::setAudioDetected(bool detected)
{
    // Leaving early on an unchanged value keeps the log at one line per change, although each
    // banded reading calls this.
    if (detected == m_audioDetected)
        return;
    m_audioDetected = detected;
    Logger::common(QStringLiteral("[monitor] Audio detected: ") +
                   (detected ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" from ") +
                   m_micDeviceLocalizedName);
}

void VeskMicrophoneMonitor::setAudioInputDevice(const CaptureDevice& device)
{
    if (device.localizedName != m_micDeviceLocalizedName) {
        // The name is stored before the state is reset, because the log line in setAudioDetected()
        // reads it.
        m_micDeviceLocalizedName = device.localizedName;
        setAudioDetected(false);
    }
    if (!device.hasAudio()) {
        setAudioDetected(false);
        return;
    }
    if (!microphoneAuthorised())
        return;
    if (m_micInput) {
        AudioRecordStream::retire(std::move(m_micInput));
        // The move only offers the pointer to retire(); this makes the member null in any case, so
        // the return for an empty id below leaves no old stream behind.
        m_micInput.reset();
    }
    if (device.uniqueId.isEmpty()) {
        Logger::common(QStringLiteral("[monitor] Error while trying to derive capture device input in "
                                      "VeskMicrophoneMonitor::setAudioInputDevice()"));
        return;
    }
    m_micInput = std::make_shared<AudioRecordStream>(device.uniqueId, MonitorFormat, MonitorFragmentMs);
}

void VeskMicrophoneMonitor::startMonitoring()
{
    // A start is also a restart: this drops the old tap and timer, and it posts
    // StoppedNotification even when nothing was running.
    stopMonitoring();
    if (!m_micInput) {
        setAudioDetected(false);
        return;
    }
    if (!microphoneAuthorised())
        return;
    attachOutput();
}

void VeskMicrophoneMonitor::attachOutput()
{
    auto output = std::make_shared<Output>();
    // From a fresh monitor, startMonitoring() raises the number to 1 through its stop and this
    // line makes it 2. A stop before the callback arrives makes it 3, so the callback finds 2 and
    // does nothing.
    const quint64 generation = ++m_startGeneration;
    // The callback's copy keeps the stream alive while it waits, and comparing it with the member
    // shows whether the device was changed meanwhile.
    const std::shared_ptr<AudioRecordStream> input = m_micInput;
    // The stream's format may still be on its way: the output attaches once it is.
    AudioRecordStream::installTapWhenReady(
        input, [output](const AudioChunk& chunk) { output->take(chunk); }, this,
        [this, generation, output, input](bool installed, int) {
            if (generation != m_startGeneration || input != m_micInput)
                return;
            if (!installed)
                return;
            QString error;
            if (!input->start(&error, StartTimeoutMs)) {
                Logger::common(QStringLiteral("[monitor] exception: ") + error);
                input->removeTap();
                return;
            }
            output->channels = input->inputFormat().channels;
            // Published only once the stream has started. Until then readMonitor() sees the
            // previous Output, or null before the first success.
            m_captureConnection = output;
            if (output->channels > 0)
                m_meterTimer.start();
        });
}

void VeskMicrophoneMonitor::stopMonitoring()
{
    m_meterTimer.stop();
    // Outdates a tap installation that is still pending, which could otherwise start the stream
    // after this stop.
    ++m_startGeneration;
    if (m_micInput) {
        m_micInput->removeTap();
        m_micInput->stop();
    }
    NotificationCenter::defaultCenter().post(StoppedNotification, QVariant::fromValue<QObject*>(this));
}

void VeskMicrophoneMonitor::readMonitor()
{
    if (!m_captureConnection) {
        Logger::common(
            QStringLiteral("[monitor] Error in read monitor. Capture connection was nil when trying to "
                           "call readMonitor()"));
        setAudioDetected(false);
        return;
    }
    if (m_captureConnection->channels <= 0) {
        Logger::common(
            QStringLiteral("[monitor] No audio channels present in capture connection of readMonitor()"));
        setAudioDetected(false);
        return;
    }
    // Taking also clears, so the peak is held over one interval only and does not carry into the
    // next reading.
    const Levels levels = m_captureConnection->takeLevels();
    // Digital silence (and no samples at all) is -inf.
    const float peakHold = levels.peak > 0 ? static_cast<float>(20.0 * std::log10(levels.peak))
                                           : -std::numeric_limits<float>::infinity();
    // Ten times the log of the mean square equals twenty times the log of the RMS. A constant 0.5
    // has a mean square of 0.25 and gives about -6 dB, the same as its peak.
    const float averagePower =
        levels.samples > 0 && levels.sumOfSquares > 0
            ? static_cast<float>(10.0 * std::log10(levels.sumOfSquares / levels.samples))
            : -std::numeric_limits<float>::infinity();
    NotificationCenter::defaultCenter().post(LevelChangedNotification, QVariant::fromValue<QObject*>(this),
                                             {{PeakHoldKey, QVariant::fromValue(peakHold)},
                                              {AveragePowerLevelKey, QVariant::fromValue(averagePower)}});
    const int band = levelBand(peakHold);
    // An infinite sample gives a peak of +inf, which has no band: the levels are already posted,
    // but the detected state stays as it was.
    if (band < 0)
        return;
    // Both log lines compare with the state of the previous reading, so they appear on a change
    // only; the update has to stay after them.
    if (band == 0 && m_audioDetected)
        Logger::common(
            QStringLiteral("[monitor] Audio not detected: %1").arg(QString::asprintf("%f", peakHold)));
    if (band >= 1 && !m_audioDetected)
        Logger::common(QStringLiteral("[monitor] Audio level: %1").arg(QString::asprintf("%f", peakHold)));
    setAudioDetected(peakHold >= -200.0f);
}
