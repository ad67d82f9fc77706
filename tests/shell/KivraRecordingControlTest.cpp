#include "shell/KivraRecordingControl.h"
#include "platform/desktop/AudioDevices.h"
#include "recordings/control/VeskRecordScreenController.h"
#include "support/PulseAudioServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

class KivraRecordingControlTest : public KivraTest
{
};

// An instant recording with no stored microphone records from the system's
// default one (and waits for its sound); with no sound server there is none.
TEST_F(KivraRecordingControlTest, TheDefaultMicrophoneIsTheSoundServersDefaultSource)
{
    KivraRecordingControl control;
    PulseAudioServer pulse;
    ASSERT_TRUE(pulse.start()) << pulse.errorString().toStdString();
    bool set = false;
    pulse.pactl({QStringLiteral("set-default-source"), PulseAudioServer::Microphone}, &set);
    ASSERT_TRUE(set) << pulse.errorString().toStdString();
    const std::optional<CaptureDevice> expected = AudioDevices::defaultMicrophone();
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(control.defaultAudioDevice(), expected->uniqueId);
    EXPECT_EQ(control.defaultAudioDevice(), PulseAudioServer::Microphone);

    pulse.stop();
    EXPECT_TRUE(control.defaultAudioDevice().isEmpty());
}

// A restart reopens the camera bubble itself; the instant recording then does
// not start its preview again and waits the bubble's delay.
TEST_F(KivraRecordingControlTest, TheBubbleCountsAsReopenedOnlyWhileARestartRuns)
{
    KivraRecordingControl control;
    auto& recorder = VeskRecordScreenController::sharedController();
    EXPECT_FALSE(control.cameraBubbleIsFromRestart());
    recorder.recordingFromRestart(true);
    EXPECT_TRUE(control.cameraBubbleIsFromRestart());
    recorder.recordingFromRestart(false);
    EXPECT_FALSE(control.cameraBubbleIsFromRestart());
}
