// The camera-only road end to end: the camera window records a lavfi test
// camera and the test sound server's microphone, the movie goes through the
// MP4 export, and the upload stores one video drop on the local service.
#include "upload/UploadPipelineFixture.h"

#include "recordings/control/CameraDevices.h"
#include "recordings/control/VeskCameraRecorder.h"
#include "recordings/control/VeskCameraRecordingWindowController.h"
#include "support/PulseAudioServer.h"

#include <QJsonDocument>
#include <QTemporaryDir>

namespace {
// Puts one generated camera into the list, so the upload fixture's tests need no hardware.
class CameraOnlyUploadTest : public UploadPipelineFixture
{
protected:
    void SetUp() override
    {
        UploadPipelineFixture::SetUp();
        CameraDevices::Input camera;
        camera.device = CaptureDevice{QStringLiteral("lavfi-camera"), QStringLiteral("Test Camera"),
                                      CaptureDevice::Medium::Video};
        camera.format = QStringLiteral("lavfi");
        // ffmpeg's testsrc draws the picture, and the realtime filter holds it to 15 frames a
        // second; without it frames would come as fast as they are read.
        camera.url = QStringLiteral("testsrc=size=320x240:rate=15,realtime");
        CameraDevices::setInputsForTesting({camera});
    }
    void TearDown() override
    {
        // The inputs are shared by the whole process and would otherwise reach the next test.
        CameraDevices::setInputsForTesting({});
        UploadPipelineFixture::TearDown();
    }
};

TEST_F(CameraOnlyUploadTest, CameraAndMicrophoneMovieBecomesOneVideoDrop)
{
    PulseAudioServer pulse;
    ASSERT_TRUE(pulse.start()) << pulse.errorString().toStdString();
    // Feeds the microphone's sink, so the recorded track carries a tone.
    pulse.playTone(PulseAudioServer::MicSink, 660);
    VeskPreferences::setRecordWithSound(true);
    VeskPreferences::setLastAudioId(PulseAudioServer::Microphone);

    // With true the window starts recording by itself, which is why no start call follows.
    VeskCameraRecordingWindowController window(true);
    window.configureRecorderWithDevice(QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.state() == VeskCameraRecorder::Recording; }, 30000))
        << window.lastError().toStdString();
    // The recorder picked the microphone up from the preferences set above; the audio stream
    // expected at the end depends on it.
    ASSERT_TRUE(window.recorder()->microphone());
    // Waits on recorded time, not on the clock, so a slow machine still records enough. The 1.5 s
    // asked of the stored movie leaves a second to spare.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.recorder()->recordedSeconds() >= 2.5; }, 60000))
        << "two and a half seconds recorded";
    window.recordingPanelViewFinishButtonClicked();

    const VeskUploadRef upload = waitForEnd(0, 120000);
    ASSERT_TRUE(upload) << "no upload ended";
    ASSERT_EQ(upload->state(), VeskUpload::StateCompleted) << upload->description().toStdString();
    ASSERT_TRUE(upload->drop());
    // Looked up by slug on the service, so the checks see what was stored and not the local movie.
    const QJsonObject drop = storedDrop(upload->drop()->slug());
    EXPECT_EQ(drop.value("action_type").toString(), QStringLiteral("vi"));
    EXPECT_EQ(storedDrops().size(), 1);

    // The stored file is a movie with the camera's picture and the microphone's sound.
    QTemporaryDir folder;
    const QString stored = folder.filePath(QStringLiteral("stored.mp4"));
    QFile file(stored);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(storedBytesOf(upload->drop()->slug()));
    // Closing flushes the bytes before ffprobe opens the file by its path.
    file.close();
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_type:format=duration"), QStringLiteral("-of"),
                 QStringLiteral("json"), stored});
    ASSERT_TRUE(probe.waitForFinished(30000));
    const QJsonObject probed = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    QStringList types;
    for (const auto& stream : probed.value("streams").toArray())
        types << stream.toObject().value("codec_type").toString();
    // Sorted because the order of the streams in the file does not matter here.
    types.sort();
    EXPECT_EQ(types, (QStringList{"audio", "video"}));
    // ffprobe writes the duration as a JSON string, so it is read as text and then converted.
    EXPECT_GT(probed.value("format").toObject().value("duration").toString().toDouble(), 1.5);
    EXPECT_EQ(window.state(), VeskCameraRecorder::Ready);
}
} // namespace
