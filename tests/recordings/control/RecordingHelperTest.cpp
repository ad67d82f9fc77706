// The recording setup's controller: a start is checked and handed on later,
// the choice is stored, and missing access stops it.
#include "capture/VeskSessionPreferences.h"
#include "foundation/MainThreadMarks.h"
#include "foundation/VeskPreferences.h"
#include "platform/desktop/Permissions.h"
#include "recordings/control/VSKAvailableCaptureDevicesMenu.h"
#include "recordings/control/VeskRecordingHelper.h"
#include "recordings/panels/KivraRecordingHelperView.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Checks the way from the recording setup to an actual start. VeskRecordingHelper::startRecording
// stores the choice, checks access later on the event loop and then passes a Request to the
// recordScreen hook. The fixture replaces that hook with one that appends to a list, and puts in
// permissions the test can change while the helper lives. The single test reuses one helper, so
// its request counts build on the starts before them.
class AccessPermissions : public Permissions
{
public:
    // Access is granted by default. The overrides read these fields at the time of the call, so a
    // change in a test takes effect at the next check.
    bool screen = true;
    Status cam = Status::Authorized;
    bool canReadScreen() const override { return screen; }
    Status cameraStatus() const override { return cam; }
    Status microphoneStatus() const override { return Status::Authorized; }
};

class RecordingHelperTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        // The fixture keeps its own pointer to the concrete type, which lets a test change the
        // fields after the object has been installed as Permissions.
        m_permissions = std::make_shared<AccessPermissions>();
        Permissions::install(m_permissions);
        // With an empty device list for both audio and video, the result doesn't depend on what is
        // plugged into the machine.
        VSKAvailableCaptureDevicesMenu::setDeviceListerForTesting(
            [](CaptureDevice::Medium) { return QList<CaptureDevice>{}; });
        // hooks() hands out the shared hooks themselves, so they are copied before being
        // overwritten. The new ones capture this fixture.
        m_saved = VeskRecordingHelper::hooks();
        VeskRecordingHelper::hooks().recordScreen = [this](const VeskRecordingHelper::Request& request) {
            m_requests.append(request);
        };
        VeskRecordingHelper::hooks().checkScreenAccess = [this] { return m_permissions->canReadScreen(); };
    }
    void TearDown() override
    {
        // The hooks must be put back before the fixture is destroyed, or they would keep a
        // dangling pointer to it.
        VeskRecordingHelper::hooks() = m_saved;
        VSKAvailableCaptureDevicesMenu::setDeviceListerForTesting({});
        Permissions::install(nullptr);
        KivraTest::TearDown();
    }

    std::shared_ptr<AccessPermissions> m_permissions;
    VeskRecordingHelper::Hooks m_saved;
    QList<VeskRecordingHelper::Request> m_requests;
};

TEST_F(RecordingHelperTest, StartIsCheckedAndHandedOnLater)
{
    VeskRecordingHelper helper;
    ASSERT_TRUE(helper.view());
    EXPECT_EQ(helper.view()->delegate(), &helper);
    QScreen* primary = QGuiApplication::primaryScreen();
    const quint32 id = VeskRecordingHelper::displayIdOf(primary);
    EXPECT_EQ(VeskRecordingHelper::screenForDisplayId(id), primary);

    const CaptureDevice mic{QStringLiteral("mic"), QStringLiteral("Mic"), CaptureDevice::Medium::Audio};
    helper.startRecording(id, 1, false, 1, mic, std::nullopt, false, nullptr);
    EXPECT_TRUE(m_requests.isEmpty()); // deferred to the event loop
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_requests.size() == 1; }, 5000));
    // This refers to an element of m_requests. A later start appends to the list and may move its
    // elements, so use it only before the next startRecording.
    const VeskRecordingHelper::Request& request = m_requests.first();
    EXPECT_EQ(request.screen, primary);
    EXPECT_EQ(request.mode, 1);
    EXPECT_EQ(request.recordingType, 1);
    EXPECT_EQ(request.microphone->uniqueId, QStringLiteral("mic"));
    EXPECT_EQ(VeskPreferences::recordingFormatWith(1), 1);
    EXPECT_FALSE(VeskPreferences::shouldRecordInHD());
    // The mode is remembered for the session too: mode 1 counts as a selected region here, and
    // mode 2 as camera only further down.
    EXPECT_TRUE(VeskSessionPreferences::sessionPreferences().isSelectRegionLastRecording());

    // Without screen access nothing starts; camera only does not need it.
    m_permissions->screen = false;
    helper.startRecording(id, 0, false, 0, std::nullopt, std::nullopt, false, nullptr);
    helper.startRecording(id, 2, true, 0, std::nullopt, std::nullopt, false, nullptr);
    // Both starts have been queued by now. Waiting for them before counting makes sure the refused
    // one had its chance to get through.
    ASSERT_TRUE(MainThreadMarks::waitForQueued()); // where the checks run
    ASSERT_EQ(m_requests.size(), 2);
    // One request was there before, so a total of 2 with mode 2 last shows that the mode 0 start
    // was the one dropped.
    EXPECT_EQ(m_requests.last().mode, 2);
    EXPECT_TRUE(VeskSessionPreferences::sessionPreferences().isCamOnlyLastRecording());

    // Camera only without camera access never starts; start at once skips the checks.
    m_permissions->cam = Permissions::Status::NotDetermined;
    helper.startRecording(id, 2, true, 0, std::nullopt, std::nullopt, false, nullptr);
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_EQ(m_requests.size(), 2);
    // The seventh argument asks to start at once. The request is there without any wait for the
    // event loop, although screen and camera access are both still missing.
    helper.startRecording(id, 0, false, 0, std::nullopt, std::nullopt, true, nullptr);
    EXPECT_EQ(m_requests.size(), 3);
}
} // namespace
