/*
 * Checks what the queries for microphones and default devices report, against a PulseAudio server
 * of the test's own. Each query is a static call that asks the server anew, so a test changes the
 * server with a module or pactl and then simply asks again. The last test stops the server first
 * and checks that every answer is empty and comes quickly.
 */
#include "platform/desktop/AudioDevices.h"
#include "support/PulseAudioServer.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

bool listed(const QList<CaptureDevice>& devices, const QString& id)
{
    for (const CaptureDevice& device : devices)
        if (device.uniqueId == id)
            return true;
    return false;
}

// Each test has its own server, so a module or a default changed in one does not show in the next.
class AudioDevicesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.start()) << server.errorString().toStdString(); }
    PulseAudioServer server;
};

TEST_F(AudioDevicesTest, ListsMicrophonesAndDefaultsButNoMonitors)
{
    const AudioDevices::Snapshot snapshot = AudioDevices::query();
    ASSERT_TRUE(snapshot.serverAnswered) << snapshot.error.toStdString();
    // The monitor of the output is a source to the server too, so a count of one shows that it was
    // left out.
    ASSERT_EQ(snapshot.microphones.size(), 1);
    EXPECT_EQ(snapshot.microphones[0].uniqueId, PulseAudioServer::Microphone);
    EXPECT_EQ(snapshot.microphones[0].localizedName, PulseAudioServer::MicrophoneDescription);
    EXPECT_TRUE(snapshot.microphones[0].hasAudio());
    EXPECT_EQ(snapshot.defaultSource, PulseAudioServer::Microphone);
    EXPECT_EQ(snapshot.defaultSink, PulseAudioServer::OutputSink);
    // PulseAudio names a sink's monitor after the sink, with ".monitor" added.
    EXPECT_EQ(snapshot.defaultSinkMonitor, QStringLiteral("out.monitor"));
    EXPECT_EQ(AudioDevices::defaultOutputDeviceName(), QStringLiteral("Kivra_Test_Output"));
    EXPECT_EQ(AudioDevices::defaultMicrophone()->uniqueId, PulseAudioServer::Microphone);
    EXPECT_TRUE(AudioDevices::serverAnswers());
}

TEST_F(AudioDevicesTest, SourcesAppearAndVanishAndTheDefaultFollowsTheServer)
{
    // A remapped source counts as a source of its own, not as a monitor, although it takes its
    // sound from one. The index that comes back is needed to unload it, and a negative one means
    // that loading failed.
    const int module =
        server.loadModule(QStringLiteral("module-remap-source"),
                          {QStringLiteral("source_name=second_mic"), QStringLiteral("master=out.monitor"),
                           QStringLiteral("source_properties=device.description=Second")});
    ASSERT_GE(module, 0) << server.errorString().toStdString();
    EXPECT_TRUE(listed(AudioDevices::microphones(), QStringLiteral("second_mic")));
    EXPECT_EQ(AudioDevices::microphone(QStringLiteral("second_mic"))->localizedName,
              QStringLiteral("Second"));

    bool ok = false;
    server.pactl({QStringLiteral("set-default-source"), QStringLiteral("second_mic")}, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(AudioDevices::defaultMicrophone()->uniqueId, QStringLiteral("second_mic"));

    ASSERT_TRUE(server.unloadModule(module));
    // One list serves both checks: the source that went is missing and the other one is still
    // there.
    const QList<CaptureDevice> after = AudioDevices::microphones();
    EXPECT_FALSE(listed(after, QStringLiteral("second_mic")));
    EXPECT_TRUE(listed(after, PulseAudioServer::Microphone));
    EXPECT_FALSE(AudioDevices::microphone(QStringLiteral("second_mic")).has_value());

    // A monitor as the default source is no microphone.
    server.pactl({QStringLiteral("set-default-source"), QStringLiteral("out.monitor")}, &ok);
    ASSERT_TRUE(ok);
    // The real microphone is still listed at this point, but it is not put in the place of the
    // server's default.
    EXPECT_FALSE(AudioDevices::defaultMicrophone().has_value());
}

TEST_F(AudioDevicesTest, AServerThatIsGoneAnswersNothingQuickly)
{
    server.stop();
    QElapsedTimer clock;
    // The clock covers all the calls below together, so the limit at the end holds for their sum.
    clock.start();
    const AudioDevices::Snapshot snapshot = AudioDevices::query();
    EXPECT_FALSE(snapshot.serverAnswered);
    EXPECT_FALSE(snapshot.error.isEmpty());
    // With no server the lists and strings are empty and the optionals hold nothing. Only the
    // error text is filled.
    EXPECT_TRUE(snapshot.microphones.isEmpty());
    EXPECT_FALSE(AudioDevices::serverAnswers());
    EXPECT_FALSE(AudioDevices::defaultMicrophone().has_value());
    EXPECT_FALSE(AudioDevices::defaultOutputDeviceName().has_value());
    EXPECT_TRUE(AudioDevices::defaultSinkMonitor().isEmpty());
    // No server is started in its place, and nobody waits for the time limit.
    EXPECT_LT(clock.elapsed(), 2000);
}

} // namespace
