// The main window asked for while a capture overlay is up (an error alert
// brings it up, for one) stays off the screen until the overlay is gone, so
// it never covers the area being chosen nor takes the pointer from it.
#include "foundation/MainThreadMarks.h"
#include "foundation/ui/windows/DialogPresenter.h"
#include "mainwindow/VeskWindowController.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A window made the way the capture overlays are: out of the window
// manager's hands and over the whole screen.
std::unique_ptr<QWidget> screenOverlay()
{
    auto window =
        std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                               Qt::Tool | Qt::X11BypassWindowManagerHint);
    window->setGeometry(QGuiApplication::primaryScreen()->geometry());
    window->show();
    return window;
}

class VeskWindowControllerCaptureTest : public KivraTest
{
protected:
    void TearDown() override
    {
        DialogPresenter::setCaptureRunning({});
        KivraTest::TearDown();
    }

    // Stays hidden for a few polls of the overlay.
    bool staysHidden() const
    {
        // Several polls fire before this mark.
        EXPECT_TRUE(MainThreadMarks::waitPastTimers(4 * DialogPresenter::PollIntervalMs));
        return !controller.window()->isVisible();
    }

    VeskWindowController controller;
};

} // namespace

TEST_F(VeskWindowControllerCaptureTest, ShowsAtOnceWithoutACapture)
{
    controller.showWindow();
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_FALSE(controller.isWaitingToShow());
}

TEST_F(VeskWindowControllerCaptureTest, WaitsForTheOverlayAndTheCaptureToBeOver)
{
    bool capturing = true;
    DialogPresenter::setCaptureRunning([&capturing] { return capturing; });
    auto overlay = screenOverlay();

    controller.showWindow();
    controller.showWindow(); // asked again while waiting: still one pending show
    EXPECT_TRUE(controller.isWaitingToShow());
    EXPECT_TRUE(staysHidden()) << "the window came up over the overlay";

    overlay->hide();
    EXPECT_TRUE(staysHidden()) << "the window came up while the capture was being taken";

    capturing = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller.window()->isVisible(); }, 2000));
    EXPECT_FALSE(controller.isWaitingToShow());
}

TEST_F(VeskWindowControllerCaptureTest, HidingDropsAPendingShow)
{
    auto overlay = screenOverlay();
    controller.showWindow();
    controller.hideWindow();
    EXPECT_FALSE(controller.isWaitingToShow());
    overlay->hide();
    EXPECT_TRUE(staysHidden());
}
