// The permissions manager over the desktop's real facts: a private Xvfb with
// and without XTEST, camera nodes and install folders of the test's own.

#include "settings/VeskPermissionsManager.h"

#include "foundation/VeskPreferences.h"
#include "platform/desktop/Permissions.h"
#include "settings/VeskPermissionsCheck.h"

#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "support/XvfbDisplay.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The manager takes its types as int, so the enum values are converted once here and the tests can
// list them in plain loops.
constexpr int Screen = int(PermissionType::screenRecording);
constexpr int Audio = int(PermissionType::audio);
constexpr int Camera = int(PermissionType::camera);
constexpr int Automation = int(PermissionType::automation);
constexpr int GettingStarted = int(PermissionType::gettingStarted);
constexpr int Accessibility = int(PermissionType::accessibility);

// Each test has its own display, folders and manager, so cached answers and running polls do not
// carry over. Tests change a fact through `permissions`, which stays reachable after the install,
// and then ask `manager` about it.
class VeskPermissionsManagerTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        // Made after the base fixture emptied the temporary folders.
        devicesDir = std::make_unique<QTemporaryDir>();
        installDir = std::make_unique<QTemporaryDir>();
        permissions = std::make_shared<Permissions>();
        permissions->setDeviceFolder(devices().path());
        permissions->setInstallFolder(install().path());
        // No socket of this name is ever made in the device folder, so the audio answer does not
        // depend on a sound server running on the test machine.
        permissions->setPulseServer("unix:" +
                                    QFile::encodeName(devices().filePath(QStringLiteral("no-server"))));
        permissions->setDisplayName(display.name());
        Permissions::install(permissions);
    }
    void TearDown() override
    {
        // The hooks are static and outlive the test. One that captured a local by reference, as
        // the grant counter below does, would otherwise be left pointing at a variable that is
        // gone.
        VeskPermissionsManager::hooks() = {};
        Permissions::install(nullptr);
        KivraTest::TearDown();
    }

    XvfbDisplay display;
    std::unique_ptr<QTemporaryDir> devicesDir;
    std::unique_ptr<QTemporaryDir> installDir;
    QTemporaryDir& devices() { return *devicesDir; }
    QTemporaryDir& install() { return *installDir; }
    std::shared_ptr<Permissions> permissions;
    VeskPermissionsManager manager;
};

} // namespace

// Walks the camera through three states: no node is neither granted nor denied, an unusable node
// is denied, and a usable one is granted. The other types are checked against the facts SetUp
// arranged.
TEST_F(VeskPermissionsManagerTest, AnswersEachTypeFromItsFact)
{
    ASSERT_TRUE(display.isRunning());
    EXPECT_TRUE(manager.hasPermission(Screen));
    EXPECT_FALSE(manager.hasPermission(Audio)) << "no sound server";
    EXPECT_FALSE(manager.isDenied(Audio)) << "no server is not a refusal";
    EXPECT_FALSE(manager.hasPermission(Camera)) << "no video nodes";
    EXPECT_FALSE(manager.isDenied(Camera));
    EXPECT_TRUE(manager.hasPermission(Automation));
    EXPECT_TRUE(manager.hasPermission(Accessibility));

    TestFiles::write(devices().filePath(QStringLiteral("video0")));
    EXPECT_TRUE(manager.isDenied(Camera)) << "a node nobody can use";
    // The link leads to a character device that can be opened, unlike the plain file video0. Since
    // video0 is still there, one usable node is enough for the grant.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), devices().filePath(QStringLiteral("video1"))));
    EXPECT_TRUE(manager.hasPermission(Camera));

    permissions->setInstallFolder(install().filePath(QStringLiteral("gone")));
    EXPECT_FALSE(manager.hasPermission(Automation));

    // Analytics traits read the same answers.
    VeskPermissionsCheck check;
    // At this point the list holds both outcomes: screen and camera are granted, audio and
    // automation are not. A check that gave one fixed answer would fail.
    for (int type : {Screen, Audio, Camera, Automation})
        EXPECT_EQ(check.hasPermission(type), manager.hasPermission(type)) << type;

    for (int type : {Screen, Audio, Camera, Automation, Accessibility}) {
        EXPECT_FALSE(manager.canShowSystemPrompt(type)) << "nothing on this desktop prompts";
        EXPECT_FALSE(VeskPermissionsManager::texts(type).title.isEmpty());
    }
}

TEST_F(VeskPermissionsManagerTest, RequestsAnswerTheCurrentStateAndCallBackInside)
{
    int grantsAnnounced = 0;
    VeskPermissionsManager::hooks().screenPermissionGranted = [&] { ++grantsAnnounced; };
    struct Case
    {
        int type;
        bool expected;
    };
    for (const Case& test : QList<Case>{
             {Screen, true}, {Audio, false}, {Camera, false}, {Automation, true}, {Accessibility, true}}) {
        SCOPED_TRACE(test.type);
        // A fresh optional for each case tells a refusal from a callback that never came. For
        // audio the expected answer is false, and an empty optional does not equal false.
        std::optional<bool> answer;
        EXPECT_EQ(manager.requestPermission(test.type, [&](bool granted) { answer = granted; }),
                  test.expected);
        EXPECT_EQ(answer, test.expected) << "called back inside the call";
    }
    // Automation and accessibility were granted in the same loop, so a count of 1 also shows that
    // their grants do not run the screen hook.
    EXPECT_EQ(grantsAnnounced, 1) << "the screen grant is announced";

    // The onboarding step is never held and never calls back.
    bool called = false;
    EXPECT_FALSE(manager.hasPermission(GettingStarted));
    EXPECT_FALSE(manager.requestPermission(GettingStarted, [&](bool) { called = true; }));
    EXPECT_FALSE(called);
    EXPECT_TRUE(VeskPermissionsManager::texts(GettingStarted).paneAddress.isEmpty());
    // Polling for this type must not start at all; a started poll would show in the count at once.
    manager.pollForPermission(GettingStarted);
    EXPECT_EQ(manager.runningPolls(), 0);
}

TEST_F(VeskPermissionsManagerTest, AccessibilityIsCachedUntilTheNextActivation)
{
    // A second working display lets the fact turn true again at the end, after the unreachable one
    // has been cached as a refusal.
    XvfbDisplay other;
    ASSERT_TRUE(display.isRunning() && other.isRunning());
    // The cache is empty until the first question. hasPermission then looks at the display and
    // keeps the answer, which is why the first value must be read before the display changes.
    EXPECT_FALSE(manager.cachedAccessibilityTrusted().has_value());
    EXPECT_TRUE(manager.hasPermission(Accessibility));
    EXPECT_EQ(manager.cachedAccessibilityTrusted(), true);

    // The fact changes (here: a display that cannot be reached); the cached
    // answer holds until Kivra is activated again.
    permissions->setDisplayName(":65000");
    EXPECT_TRUE(manager.hasPermission(Accessibility));
    // The capture has to exist before the update, because that call writes the line looked for.
    LogCapture log;
    manager.updateAccessibilityTrust(false);
    EXPECT_FALSE(manager.hasPermission(Accessibility));
    EXPECT_TRUE(log.anyContains(QStringLiteral("[permissions] accessibility API access missing")));

    // refreshAccessibilityPermission works on the shared instance.
    VeskPermissionsManager::shared().refreshAccessibilityPermission();
    // The shared manager is a different object from `manager`, with a cache of its own, so the
    // checks go through shared() here.
    EXPECT_EQ(VeskPermissionsManager::shared().cachedAccessibilityTrusted(), false);
    permissions->setDisplayName(other.name());
    VeskPermissionsManager::shared().refreshAccessibilityPermission();
    EXPECT_EQ(VeskPermissionsManager::shared().cachedAccessibilityTrusted(), true);
}

// Covers the whole time from the grant to the delayed follow-up, since a clipboard change could
// come at either point.
TEST_F(VeskPermissionsManagerTest, AScreenGrantDuringAPollLeavesTheClipboardAlone)
{
    QApplication::clipboard()->setText(QStringLiteral("what the user copied"));
    QWidget window;
    window.show();
    manager.pollForPermission(Screen, &window);
    EXPECT_EQ(manager.runningPolls(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.runningPolls() == 0; }, 3000))
        << "granted at the first tick";
    // The follow-up comes 2 s after the grant.
    QTest::qWait(VeskPermissionsManager::GrantedFollowUpDelayMs + 500);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("what the user copied"));
    EXPECT_TRUE(window.isVisible());
}

// The display cannot be reached and there are no video nodes, so neither poll can end by a grant.
// The wait for a count of 1 therefore sees one poll give up while the other goes on.
TEST_F(VeskPermissionsManagerTest, AScreenPollWithoutAGrantEndsAfterThreeTicks)
{
    permissions->setDisplayName(":65000");
    QWidget window;
    QElapsedTimer polling;
    polling.start();
    manager.pollForPermission(Screen, &window);
    manager.pollForPermission(Camera);
    EXPECT_EQ(manager.runningPolls(), 2) << "each poll runs on its own";
    // The 20 s are just an upper limit for a slow machine; the lower bound below is what tells the
    // third tick from an earlier one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.runningPolls() == 1; }, 20000));
    // The third tick, not an earlier one (a timer of that length may fire 5 % early).
    EXPECT_GE(polling.elapsed(), 3 * VeskPermissionsManager::PollIntervalMs * 95 / 100);
    // Multiplying before dividing keeps the integer result exact: an interval of 1000 ms would
    // give 2850 ms.
    EXPECT_TRUE(window.isVisible()) << "the window comes back to the front";
}
