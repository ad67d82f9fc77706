// The panels the shell gives the main window: the recording setup with its
// real floating controls, and the notification list that the bell opens in
// the main window.
#include "foundation/VeskPreferences.h"
#include "mainwindow/VeskWindowController.h"
#include "notifications/UserNotificationsHost.h"
#include "notifications/UserNotificationsWindow.h"
#include "recordings/control/RecordingViewManager.h"
#include "recordings/control/VSKAvailableCaptureDevicesMenu.h"
#include "recordings/control/VeskRecordingScreenWindowController.h"
#include "recordings/panels/KivraRecordingHelperView.h"
#include "recordings/panels/RecordingPanelHost.h"
#include "recordings/panels/VeskRecordingControlPanel.h"
#include "service/VSKAccount.h"
#include "service/VSKPlan.h"
#include "service/VeskAccountController.h"
#include "shell/MainWindowWiringFixture.h"
#include "support/TestEnvironment.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Adds to the shared wiring fixture the reset of the recording view manager, a process-wide object
// that would otherwise carry its view and its initiated flag into the next test.
class MainWindowPanelsWiringTest : public MainWindowWiringFixture
{
protected:
    void cleanUp() override { RecordingViewManager::shared().resetForTesting(); }
};

} // namespace

// Follows the floating controls through their life: created along with the setup, reused on a
// second request, kept when the setup closes during the start of a recording, and destroyed once
// they are hidden explicitly.
TEST_F(MainWindowPanelsWiringTest, SetupBringsTheControlsOnceAndTheyStayWhileARecordingIsInitiated)
{
    VeskPreferences::setRecordInHD(false);
    window->showRecordingController();
    // The cast gives null for a helper of another type, so the next check covers the type as well
    // as the presence.
    auto* setup = qobject_cast<KivraRecordingHelperView*>(window->recordingHelper());
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->parentWidget(), window->contentView());

    // A QPointer turns null when its object is destroyed, which lets the test observe the end of
    // the controller without owning it.
    QPointer<VeskRecordingScreenWindowController> controls =
        KivraMainWindowPanelsWiring::recordingScreenWindowController();
    ASSERT_TRUE(controls);
    EXPECT_EQ(window->recordingScreenWindowController(), controls.data());
    VeskRecordingControlPanel* panel = controls->recordingPanelView();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(RecordingViewManager::shared().getRecordingView(), panel);
    EXPECT_FALSE(panel->isVideoRecording()) << "a GIF when HD recording is off";
    EXPECT_TRUE(controls->panelWindow()->isVisible());
    // The controls sit in their own panel window: not held elsewhere.
    EXPECT_FALSE(window->isRecordingPanelEmbeddedElsewhere());
    window->showRecordingControlsPanel();
    EXPECT_EQ(KivraMainWindowPanelsWiring::recordingScreenWindowController(), controls.data());

    // With this flag set, closing the setup removes the helper view but has to leave the controls
    // alone.
    RecordingViewManager::shared().setIsRecordingInitiated(true);
    window->hideRecordingController();
    EXPECT_TRUE(controls) << "kept while the recording starts";
    EXPECT_EQ(window->recordingHelper(), nullptr);
    RecordingViewManager::shared().setIsRecordingInitiated(false);
    window->hideRecordingScreenWindowController();
    EXPECT_EQ(KivraMainWindowPanelsWiring::recordingScreenWindowController(), nullptr);
    EXPECT_EQ(RecordingViewManager::shared().getRecordingView(), nullptr);
    // The wiring and the manager let go of the controls at once, while the object itself may be
    // deleted later from the event loop, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controls; }, 5000));
}

// The bell's request goes through the shared host, and the list must appear as a child of the main
// window's content.
TEST_F(MainWindowPanelsWiringTest, TheBellOpensAndClosesTheListInTheMainWindow)
{
    UserNotificationsHost::shared().toggleNotificationsPanel();
    QPointer<UserNotificationsViewController> list = window->userNotificaionsViewController();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->parentWidget(), window->contentView());
    // The list has one place at a time: with the main window showing it, the separate
    // notifications window stays closed.
    EXPECT_FALSE(UserNotificationsWindow::shared().isPanelOpen());
    // Opening an open list leaves it; the back arrow closes it.
    UserNotificationsHost::shared().showNotificationsPanel();
    EXPECT_EQ(window->userNotificaionsViewController(), list.data());
    list->backArrowPressed();
    // Closing need not be finished when the call returns. The first wait is for the window to give
    // up the list, the second for the list itself to be destroyed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->userNotificaionsViewController(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list; }, 5000));
}
