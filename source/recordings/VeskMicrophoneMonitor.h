#pragma once

#include "platform/desktop/CaptureDevice.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <array>
#include <limits>
#include <memory>

class AudioRecordStream;

// How loud the chosen microphone is, before and during a recording: a small
// record stream on the microphone, read every 0.1 s on the main thread into
// its peak-hold and average power (dBFS; digital silence is -inf), posted as
// "VeskMicrophoneMonitorLevelChanged"; audioDetected() tells whether the last
// reading showed any signal. One shared instance, used on the main thread.
class VeskMicrophoneMonitor : public QObject
{
    Q_OBJECT

public:
    static inline const QString LevelChangedNotification =
        QStringLiteral("VeskMicrophoneMonitorLevelChanged");
    static inline const QString StoppedNotification = QStringLiteral("VeskMicrophoneMonitorStopped");
    static inline const QString PeakHoldKey = QStringLiteral("peakHold");
    static inline const QString AveragePowerLevelKey = QStringLiteral("averagePowerLevel");

    static constexpr double maxPeak = 10.0;
    static constexpr std::array<float, 6> levelThresholds = {
        -200.0f, -40.0f, -25.0f, -10.0f, 10.0f, std::numeric_limits<float>::infinity()};
    static constexpr int ReadIntervalMs = 100;

    // The index of the first threshold greater than the level (0..5); -1 for
    // a level no threshold exceeds (NaN, +inf).
    static int levelBand(float level);

    static VeskMicrophoneMonitor& shared();

    explicit VeskMicrophoneMonitor(QObject* parent = nullptr);
    ~VeskMicrophoneMonitor() override;

    void setAudioInputDevice(const CaptureDevice& device);
    void startMonitoring();
    void stopMonitoring();
    // One reading; the timer's work, callable directly.
    void readMonitor();

    bool audioDetected() const { return m_audioDetected; }
    void setAudioDetected(bool detected);
    QString micDeviceLocalizedName() const { return m_micDeviceLocalizedName; }
    void setMicDeviceLocalizedName(const QString& name) { m_micDeviceLocalizedName = name; }

    // Whether the meter timer runs.
    bool isMonitoring() const { return m_meterTimer.isActive(); }
    // The source the monitor reads, empty when none.
    QString monitoredSource() const;

private:
    struct Levels
    {
        float peak = 0; // highest absolute sample of the first channel
        double sumOfSquares = 0;
        qint64 samples = 0;
    };
    struct Output;

    void attachOutput();

    QTimer m_meterTimer;
    std::shared_ptr<AudioRecordStream> m_micInput;
    std::shared_ptr<Output> m_captureConnection;
    bool m_audioDetected = false;
    QString m_micDeviceLocalizedName;
    quint64 m_startGeneration = 0;
};
