// The recording setup's stand-in host: the main window's "show recording
// controller" opens the setup in a window of its own; "hide" closes it and
// lets the setup go.
#include "RecordingSetupHost.h"
#include "KivraRecordingHelperView.h"
#include "Permissions.h"
#include "TestEnvironment.h"
#include "VSKAvailableCaptureDevicesMenu.h"
#include "VeskRecordingHelper.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {
class RecordingSetupHostTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        VSKAvailableCaptureDevicesMenu::setDeviceListerForTesting(
            [](CaptureDevice::Medium) { return QList<CaptureDevice>{}; });
    }
    void TearDown() override
    {
        VSKAvailableCaptureDevicesMenu::setDeviceListerForTesting({});
        KivraTest::TearDown();
    }
};

TEST_F(RecordingSetupHostTest, ShowsTheSetupInItsWindowAndReleasesItOnHide)
{
    RecordingSetupHost host;
    host.showRecordingController();
    ASSERT_TRUE(host.setupWindow());
    ASSERT_TRUE(host.helper());
    EXPECT_EQ(host.helper()->delegate(), &host);
    QPointer<KivraRecordingHelperView> view = host.helper()->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view && view->isVisible(); }, 5000));
    EXPECT_EQ(view->window(), host.setupWindow());

    // Showing again keeps the same setup.
    VeskRecordingHelper* helper = host.helper();
    host.showRecordingController();
    EXPECT_EQ(host.helper(), helper);

    // The view's back button closes the setup through its controller.
    view->backButtonClicked();
    EXPECT_FALSE(host.helper());
    EXPECT_FALSE(host.setupWindow()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.isNull(); }, 5000)) << "the setup view was not released";

    // A new request makes a fresh setup.
    host.showRecordingController();
    ASSERT_TRUE(host.helper());
    EXPECT_NE(host.helper()->view(), nullptr);
    host.hideRecordingController();
    EXPECT_FALSE(host.helper());
}
} // namespace
