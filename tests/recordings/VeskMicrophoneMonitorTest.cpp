#include "recordings/VeskMicrophoneMonitor.h"
#include "foundation/MainThreadMarks.h"
#include "foundation/PermissionsCheck.h"
#include "platform/NotificationCenter.h"
#include "support/LogCapture.h"
#include "support/PulseAudioServer.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

class GrantsEverything final : public PermissionsCheck
{
public:
    bool hasPermission(int) const override { return true; }
};

const CaptureDevice TestMicrophone{PulseAudioServer::Microphone, PulseAudioServer::MicrophoneDescription,
                                   CaptureDevice::Medium::Audio};

// Counts the monitor's notifications and keeps the last level, and the highest
// since the last reset: a reading of a window in which the player was starved
// (a loaded machine) is lower, never higher, than a whole one.
struct Heard
{
    explicit Heard(QObject* context)
    {
        NotificationCenter& center = NotificationCenter::defaultCenter();
        center.addObserver(
            VeskMicrophoneMonitor::LevelChangedNotification,
            [this](const Notification& notification) {
                ++levels;
                sender = notification.object.value<QObject*>();
                peakType = notification.userInfo.value(VeskMicrophoneMonitor::PeakHoldKey).typeId();
                peak = notification.userInfo.value(VeskMicrophoneMonitor::PeakHoldKey).toFloat();
                average = notification.userInfo.value(VeskMicrophoneMonitor::AveragePowerLevelKey).toFloat();
                highestPeak = std::max(highestPeak, peak);
                highestAverage = std::max(highestAverage, average);
            },
            context);
        center.addObserver(
            VeskMicrophoneMonitor::StoppedNotification, [this](const Notification&) { ++stops; }, context);
    }
    int levels = 0;
    int stops = 0;
    QObject* sender = nullptr;
    int peakType = 0;
    float peak = 0;
    float average = 0;
    float highestPeak = -std::numeric_limits<float>::infinity();
    float highestAverage = -std::numeric_limits<float>::infinity();
};

class VeskMicrophoneMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override { PermissionsCheck::install(std::make_shared<GrantsEverything>()); }
    void TearDown() override { PermissionsCheck::install(nullptr); }

    QObject context;
    Heard heard{&context};
    LogCapture log;
};

TEST_F(VeskMicrophoneMonitorTest, LevelBandsOfTheScale)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::pair<float, int>> bands = {
        {-inf, 0},   {-250.0f, 0}, {-200.5f, 0}, {-200.0f, 1}, {-45.0f, 1},
        {-40.0f, 2}, {-30.0f, 2},  {-25.0f, 3},  {-10.1f, 3},  {-10.0f, 4},
        {9.9f, 4},   {10.0f, 5},   {12.0f, 5},   {inf, -1},    {std::numeric_limits<float>::quiet_NaN(), -1}};
    for (const auto& [level, band] : bands)
        EXPECT_EQ(VeskMicrophoneMonitor::levelBand(level), band) << level;
    EXPECT_EQ(VeskMicrophoneMonitor::maxPeak, 10.0);
}

TEST_F(VeskMicrophoneMonitorTest, AToneSetsAudioDetectedAndSilenceClearsIt)
{
    PulseAudioServer server;
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    ASSERT_TRUE(server.playTone(PulseAudioServer::MicSink, 1000, 0.5));

    VeskMicrophoneMonitor monitor;
    monitor.setAudioInputDevice(TestMicrophone);
    EXPECT_EQ(monitor.monitoredSource(), PulseAudioServer::Microphone);
    monitor.startMonitoring();
    EXPECT_EQ(heard.stops, 1); // every start stops first
    QTRY_VERIFY_WITH_TIMEOUT(monitor.audioDetected(), 10000);
    EXPECT_TRUE(monitor.isMonitoring());
    const int atDetection = heard.levels;
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.levels >= atDetection + 3; }, 10000))
        << "a few whole readings of the tone";
    EXPECT_EQ(heard.sender, &monitor);
    EXPECT_EQ(heard.peakType, QMetaType::Float);
    // A sine of amplitude 0.5: peak -6 dBFS, average power -9 dBFS, in every
    // reading of a window the tone filled.
    EXPECT_NEAR(heard.highestPeak, -6.02, 0.5);
    EXPECT_NEAR(heard.highestAverage, -9.03, 0.5);
    EXPECT_EQ(log.startingWith(QStringLiteral("[monitor] Audio level: ")).size(), 1);
    EXPECT_TRUE(log.anyContains(QStringLiteral("[monitor] Audio detected: true from Kivra Test Microphone")));

    // Nothing plays: the microphone delivers digital silence.
    server.stopTone(PulseAudioServer::MicSink);
    QTRY_VERIFY_WITH_TIMEOUT(!monitor.audioDetected(), 10000);
    const int atSilence = heard.levels;
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.levels >= atSilence + 3; }, 10000))
        << "a few whole readings of silence";
    EXPECT_TRUE(std::isinf(heard.peak) && heard.peak < 0) << heard.peak;
    EXPECT_TRUE(std::isinf(heard.average) && heard.average < 0) << heard.average;
    EXPECT_EQ(log.startingWith(QStringLiteral("[monitor] Audio not detected: -inf")).size(), 1);
    EXPECT_TRUE(
        log.anyContains(QStringLiteral("[monitor] Audio detected: false from Kivra Test Microphone")));

    // Stopped, the readings end and the flag stays as it was.
    monitor.stopMonitoring();
    EXPECT_FALSE(monitor.isMonitoring());
    const int levels = heard.levels;
    ASSERT_TRUE(server.playTone(PulseAudioServer::MicSink, 1000, 0.5));
    // Readings are timed on this thread: a reading still due would come before this.
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(4 * VeskMicrophoneMonitor::ReadIntervalMs));
    EXPECT_EQ(heard.levels, levels);
    EXPECT_FALSE(monitor.audioDetected());
}

TEST_F(VeskMicrophoneMonitorTest, ChoosingDevicesWithoutMonitoring)
{
    VeskMicrophoneMonitor monitor;
    // No device yet: a start only stops, and nothing is detected.
    monitor.startMonitoring();
    EXPECT_EQ(heard.stops, 1);
    EXPECT_FALSE(monitor.isMonitoring());
    EXPECT_FALSE(monitor.audioDetected());
    monitor.stopMonitoring();
    monitor.stopMonitoring();
    EXPECT_EQ(heard.stops, 3);

    monitor.setAudioInputDevice(TestMicrophone);
    monitor.setAudioDetected(true);
    monitor.setAudioDetected(true); // the same value logs nothing
    EXPECT_EQ(
        log.startingWith(QStringLiteral("[monitor] Audio detected: true from Kivra Test Microphone")).size(),
        1);

    // The same name keeps the flag; another name resets it before any reading.
    monitor.setAudioInputDevice(TestMicrophone);
    EXPECT_TRUE(monitor.audioDetected());
    monitor.setAudioInputDevice(
        {QStringLiteral("other_mic"), QStringLiteral("Other"), CaptureDevice::Medium::Audio});
    EXPECT_FALSE(monitor.audioDetected());
    EXPECT_EQ(monitor.micDeviceLocalizedName(), QStringLiteral("Other"));
    EXPECT_EQ(monitor.monitoredSource(), QStringLiteral("other_mic"));

    // A camera offers no audio: the flag drops and the microphone stays.
    monitor.setAudioDetected(true);
    monitor.setAudioInputDevice(
        {QStringLiteral("/dev/video0"), QStringLiteral("Other"), CaptureDevice::Medium::Video});
    EXPECT_FALSE(monitor.audioDetected());
    EXPECT_EQ(monitor.monitoredSource(), QStringLiteral("other_mic"));

    // Without a connection a reading says so and clears the flag.
    monitor.setAudioDetected(true);
    monitor.readMonitor();
    EXPECT_FALSE(monitor.audioDetected());
    EXPECT_TRUE(log.has(QStringLiteral("[monitor] Error in read monitor. Capture connection was nil"),
                        spdlog::level::info));
    EXPECT_EQ(heard.levels, 0);
}

TEST_F(VeskMicrophoneMonitorTest, WithoutMicrophoneAccessChoosingAndStartingDoNothing)
{
    PermissionsCheck::install(nullptr);
    VeskMicrophoneMonitor monitor;
    monitor.setAudioInputDevice(TestMicrophone);
    EXPECT_EQ(monitor.micDeviceLocalizedName(), PulseAudioServer::MicrophoneDescription);
    EXPECT_TRUE(monitor.monitoredSource().isEmpty());
    monitor.startMonitoring();
    EXPECT_FALSE(monitor.isMonitoring());
    EXPECT_FALSE(monitor.audioDetected());
}

} // namespace
