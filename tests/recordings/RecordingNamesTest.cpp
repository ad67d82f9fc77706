/*
 * Pins down the notification names, error domains and error codes that other code matches by
 * value, so that renaming or reordering a constant shows up as a failed test. The first test
 * compares the names with literal text and then posts one through a local NotificationCenter to
 * show that matching is by that text. The second turns enum cases into PlatformError values
 * through KivraMediaDetectionManager and maps raw numbers back through RecordingErrors. Neither
 * starts a recording or needs a display.
 */
#include "platform/NotificationCenter.h"
#include "recordings/KivraMediaDetectionManager.h"
#include "recordings/RecordingErrors.h"
#include "recordings/RecordingNotifications.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordingNotificationsTest, NamesAreTheStringsOtherComponentsListenFor)
{
    // The pairs hold copies of the strings, so this table proves equal text only; that
    // videoFailed() returns one and the same object is checked by address further down.
    const std::vector<std::pair<QString, QString>> names = {
        {RecordingNotifications::audioDeviceChanged(), QStringLiteral("audioDeviceChanged")},
        {RecordingNotifications::cameraDeviceChanged(), QStringLiteral("cameraDeviceChanged")},
        {RecordingNotifications::systemAudioChanged(), QStringLiteral("systemAudioChanged")},
        {RecordingNotifications::startRecordingFromPanel(), QStringLiteral("startRecordingFromPanel")},
        {RecordingNotifications::cameraMirroredStateChanged(), QStringLiteral("cameraMirroredStateChanged")},
        {RecordingNotifications::videoFailed(), QStringLiteral("videoFailedNotification")},
        {RecordingNotifications::CameraPermissionGranted, QStringLiteral("cameraPermissionGranted")},
        {RecordingNotifications::AudioPermissionGranted, QStringLiteral("audioPermissionGranted")},
    };
    for (const auto& [name, text] : names)
        EXPECT_EQ(name, text);
    // The same constant every time.
    EXPECT_EQ(&RecordingNotifications::videoFailed(), &RecordingNotifications::videoFailed());

    // A listener under "videoFailed" never hears the failure.
    NotificationCenter center;
    // The counters are compared right after post() with no event loop in between, so the test also
    // relies on observers being called before post() returns.
    int wrong = 0;
    int right = 0;
    center.addObserver(QStringLiteral("videoFailed"), [&](const Notification&) { ++wrong; });
    center.addObserver(RecordingNotifications::videoFailed(), [&](const Notification&) { ++right; });
    center.post(RecordingNotifications::videoFailed());
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(right, 1);
}

TEST(RecordingErrorsTest, DomainsCodesAndRawValues)
{
    struct Case
    {
        PlatformError error;
        QString domain;
        qint64 code;
    };
    // Each code is the position of the case within its own enum, so codes repeat between the two:
    // 2 is both notDetected and noVideo. Only the domain, which includes the case name, tells them
    // apart. A case inserted in the middle of an enum would shift the codes after it.
    const std::vector<Case> cases = {
        {KivraMediaDetectionManager::errorForAudioRecordingError(AudioRecordingError::noSA),
         QStringLiteral("Kivra.AudioRecordingError.noSA"), 0},
        {KivraMediaDetectionManager::errorForAudioRecordingError(AudioRecordingError::noMic),
         QStringLiteral("Kivra.AudioRecordingError.noMic"), 1},
        {KivraMediaDetectionManager::errorForAudioRecordingError(AudioRecordingError::notDetected),
         QStringLiteral("Kivra.AudioRecordingError.notDetected"), 2},
        {KivraMediaDetectionManager::errorForVideoRecordingError(VideoRecordingError::start),
         QStringLiteral("Kivra.VideoRecordingError.start"), 0},
        {KivraMediaDetectionManager::errorForVideoRecordingError(VideoRecordingError::stop),
         QStringLiteral("Kivra.VideoRecordingError.stop"), 1},
        {KivraMediaDetectionManager::errorForVideoRecordingError(VideoRecordingError::noVideo),
         QStringLiteral("Kivra.VideoRecordingError.noVideo"), 2},
        {KivraMediaDetectionManager::errorForVideoRecordingError(VideoRecordingError::stopUnknownError),
         QStringLiteral("Kivra.VideoRecordingError.stopUnknownError"), 3},
        {KivraMediaDetectionManager::errorForVideoRecordingError(VideoRecordingError::frameError),
         QStringLiteral("Kivra.VideoRecordingError.frameError"), 4},
        {KivraMediaDetectionManager::errorForVideoRecordingError(VideoRecordingError::emptyFilePath),
         QStringLiteral("Kivra.VideoRecordingError.emptyFilePath"), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain.toStdString());
        EXPECT_EQ(c.error.domain, c.domain);
        EXPECT_EQ(c.error.code, c.code);
        // Without a description argument the error carries no extra information at all.
        EXPECT_TRUE(c.error.userInfo.isEmpty());
    }

    // Passing a description leaves domain and code as they are and only changes the text shown.
    const PlatformError described = KivraMediaDetectionManager::errorForVideoRecordingError(
        VideoRecordingError::emptyFilePath, QStringLiteral("No recording file was created."));
    EXPECT_EQ(described.domain, QStringLiteral("Kivra.VideoRecordingError.emptyFilePath"));
    EXPECT_EQ(described.code, 5);
    EXPECT_EQ(described.localizedDescription(), QStringLiteral("No recording file was created."));

    EXPECT_EQ(RecordingErrors::audioError(2), AudioRecordingError::notDetected);
    EXPECT_EQ(RecordingErrors::videoError(5), VideoRecordingError::emptyFilePath);
    // The values just outside each range must give an empty result: audio cases run from 0 to 2,
    // so -1 and 3 are tried, and video cases from 0 to 5, so -1 and 6. Adding a case to either
    // enum means moving its upper value here.
    for (const qint64 raw : {qint64(-1), qint64(3)})
        EXPECT_FALSE(RecordingErrors::audioError(raw).has_value()) << raw;
    for (const qint64 raw : {qint64(-1), qint64(6)})
        EXPECT_FALSE(RecordingErrors::videoError(raw).has_value()) << raw;
}

} // namespace
