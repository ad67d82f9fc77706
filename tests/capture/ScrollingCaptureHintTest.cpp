// The hint shown before the first scrolling capture (offscreen): it comes
// instead of the overlays, its OK stores that it was seen and brings the
// overlays at once, the HUD's mode switch never shows it, and closing it any
// other way shows it again next time.

#include "capture/ScrollCaptureKivraFeature.h"
#include "capture/ScrollingScreenshotWizard.h"

#include "capture/OnboardingWizardDelegate.h"
#include "capture/ScreenshotSelectionOption.h"
#include "capture/VeskScreenshotController.h"
#include "capture/VeskScreenshotSelectionView.h"
#include "foundation/VeskPreferences.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/CaptureExclusion.h"

#include "capture/ScreenshotControllerFixture.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives the real controller and the one shared hint window through requests for a scrolling
// selection, checking after each step whether the hint or the overlays are up and whether the
// stored flag has changed. The flag decides the path: while it is unset a request stops at the
// hint, and once OK has set it requests go to the overlays. The controller is the hint's delegate,
// which is how OK reaches the overlays. Because the hint belongs to the shared feature and
// outlives each controller, every test has to leave it closed.
const QString kSeenKey = QStringLiteral("hasSeenOnboarding.ScrollingCapture");

class ScrollingCaptureHintTest : public KivraTest
{
protected:
    // Accessibility is reported as present so that a request is not turned away before it gets to
    // the hint or the overlays. The still-capture hook does nothing, so no test starts an external
    // tool.
    void SetUp() override
    {
        KivraTest::SetUp();
        VeskPreferences::setShowScreenshotOverlay(true);
        controller = std::make_unique<VeskScreenshotController>();
        controller->hooks().hasAccessibility = [] { return true; };
        // Scrolling selections without an engine would run the capture tool.
        controller->hooks().performScreenshot = [](unsigned, unsigned, const QStringList&,
                                                   VeskScreenshot::Completion) {};
    }
    // The hint is closed while its delegate still exists, then the controller goes, and the closed
    // overlays are waited for so that none is left over for the next test.
    void TearDown() override
    {
        hint()->close();
        controller.reset();
        EXPECT_TRUE(waitForClosedOverlaysDeleted());
        KivraTest::TearDown();
    }

    static ScrollingScreenshotWizard* hint()
    {
        return ScrollCaptureKivraFeature::shared().helpWizardWindow();
    }
    // Reads the stored default itself instead of asking the feature, so the tests prove that the
    // flag was really written under this key.
    static bool seen() { return UserDefaults::standard().boolForKey(kSeenKey); }
    bool overlaysShown() const { return !controller->selectionViews().isEmpty(); }
    void requestScrolling()
    {
        controller->showScreenshotSelectionWithOption(ScreenshotSelectionScrolling, false);
    }

    std::unique_ptr<VeskScreenshotController> controller;
};

// Stands in for the controller and counts close requests, so that a test can tell one call from
// none or two.
struct RecordingDelegate : OnboardingWizardDelegate
{
    int closes = 0;
    void wizardShouldClose() override { ++closes; }
};

} // namespace

TEST_F(ScrollingCaptureHintTest, FirstRequestShowsTheHintAndOkBringsTheOverlays)
{
    ASSERT_TRUE(ScrollCaptureKivraFeature::shared().isNewFeature());
    requestScrolling();
    EXPECT_TRUE(hint()->isVisible());
    EXPECT_FALSE(overlaysShown());
    // Waiting at the hint does not count as taking a screenshot; the capture has not begun yet.
    EXPECT_FALSE(controller->isTakingScreenshot());

    // No event loop runs between the click and the checks below, so storing the flag, hiding the
    // hint and showing the overlays must all happen inside the click.
    hint()->okButton()->click();
    EXPECT_TRUE(seen());
    EXPECT_FALSE(ScrollCaptureKivraFeature::shared().isNewFeature());
    EXPECT_FALSE(hint()->isVisible());
    ASSERT_TRUE(overlaysShown()) << "the overlays follow the OK at once";
    EXPECT_EQ(controller->option(), unsigned(ScreenshotSelectionScrolling));

    // Seen: the next request goes straight to the overlays.
    controller->cancelScreenshot();
    requestScrolling();
    EXPECT_FALSE(hint()->isVisible());
    EXPECT_TRUE(overlaysShown());
}

TEST_F(ScrollingCaptureHintTest, TheModeSwitchNeverShowsTheHint)
{
    controller->showScreenshotSelection();
    // The mode is switched only once the overlays' configuration has finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isConfInProgress(); }, 10000));
    // Index 2 of the mode switch stands for scrolling, as the option check below shows.
    controller->didChangeOption(2);
    EXPECT_FALSE(hint()->isVisible());
    EXPECT_TRUE(overlaysShown());
    EXPECT_EQ(controller->option(), unsigned(ScreenshotSelectionScrolling));
    // Entering the mode this way leaves the flag unset, so a later direct request would still
    // bring up the hint.
    EXPECT_FALSE(seen());
}

TEST_F(ScrollingCaptureHintTest, ClosingOtherwiseLeavesTheHintForNextTime)
{
    // Escape, and the window closed by other means (the window manager).
    const QList<std::function<void()>> ways = {
        [] {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(hint(), &escape);
        },
        [] { hint()->close(); },
    };
    // Each pass relies on the one before having left the flag unset; had a way of closing stored
    // it, the next request would skip the hint and the visibility assertion would stop the test.
    for (const auto& closeHint : ways) {
        requestScrolling();
        ASSERT_TRUE(hint()->isVisible());
        closeHint();
        EXPECT_FALSE(hint()->isVisible());
        EXPECT_FALSE(seen());
        EXPECT_FALSE(overlaysShown());
    }
    requestScrolling();
    EXPECT_TRUE(hint()->isVisible()) << "still new: shown again";

    // Return in the hint is its OK.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(hint(), &enter);
    EXPECT_TRUE(seen());
    EXPECT_TRUE(overlaysShown());
}

TEST_F(ScrollingCaptureHintTest, TheWindowIsAFloatingCentredPanelLeftOutOfCaptures)
{
    RecordingDelegate delegate;
    hint()->presentWindowWithDelegate(&delegate);
    const Qt::WindowFlags flags = hint()->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(hint()->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(CaptureExclusion::isExcluded(hint()));
    ASSERT_TRUE(hint()->visualEffectView);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The two centres may differ by a pixel on each axis through integer rounding, hence a summed
    // distance of 2.
    EXPECT_LE((hint()->geometry().center() - screen.center()).manhattanLength(), 2);

    // Calls the OK handler directly; the delegate must be told exactly once.
    hint()->okayClicked();
    EXPECT_EQ(delegate.closes, 1);
}

TEST_F(ScrollingCaptureHintTest, AGoneDelegateIsNotCalled)
{
    requestScrolling();
    ASSERT_TRUE(hint()->isVisible());
    // Destroying the controller while its hint is open must clear the hint's delegate, or the
    // click below would call into a deleted object.
    controller.reset();
    EXPECT_EQ(hint()->delegate(), nullptr);
    hint()->okButton()->click(); // stores the default, calls nobody
    EXPECT_TRUE(seen());
    controller = std::make_unique<VeskScreenshotController>();
}
