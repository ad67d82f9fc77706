// An area capture from the tool to a drop on the local service, named after
// the window under it.

#include "capture/CaptureToolSupport.h"
#include "capture/VeskScreenshot.h"

#include "service/AccountServiceFixture.h"

#include "foundation/VeskPreferences.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/ScreenshotTool.h"
#include "upload/VeskUpload.h"
#include "upload/VeskUploadController.h"

#include "support/XvfbDisplay.h"

#include <QTest>

namespace {

// Captures from windows on a private X display and follows the image from the capture tool,
// through the shared upload controller, to a finished drop on the local service. SetUp points this
// process and the tool at the same display, turns on naming by window title and starts recording
// announced uploads. A test then places windows, starts a capture, waits for its outcome and after
// that for the first record to finish. The waits run the event loop, so callbacks and
// notifications can arrive while the test body sits in them.
class VeskScreenshotUploadTest : public AccountServiceFixture
{
protected:
    void SetUp() override
    {
        AccountServiceFixture::SetUp();
        // A failure here skips the test body, but TearDown still runs, with token at its initial
        // 0.
        ASSERT_TRUE(display.isRunning()) << "Xvfb did not start";
        qputenv("DISPLAY", display.name());
        ScreenshotTool& tool = ScreenshotTool::shared();
        useBuiltCaptureTool(tool, display.environment());
        VeskPreferences::registerDefaults();
        VeskPreferences::setShouldNameDropsUsingWindowTitles(true);
        // The result is dropped: the call is there to have the controller in place before the
        // first capture.
        VeskUploadController::sharedController();
        // The observer writes to this fixture through the captured pointer, so it must be gone
        // before the fixture is.
        token = NotificationCenter::defaultCenter().addObserver(
            VeskUpload::InitiatedNotification,
            [this](const Notification& n) { records << n.object.value<VeskUploadRef>(); });
    }

    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(token);
        // Must come before the base TearDown, so that no upload outlives the service setup. It is
        // not fatal, so the base TearDown also runs after a timeout.
        EXPECT_TRUE(
            QTest::qWaitFor([] { return !VeskUploadController::sharedController().isUploading(); }, 10000))
            << "an upload of this test was still running at its end";
        AccountServiceFixture::TearDown();
    }

    XvfbDisplay display;
    NotificationCenter::Token token = 0;
    QList<VeskUploadRef> records;
};

} // namespace

TEST_F(VeskScreenshotUploadTest, AnAreaCaptureBecomesADropNamedAfterItsWindow)
{
    // The window covers x 100 to 300 and y 50 to 150, so the area asked for below lies wholly
    // inside it.
    display.createWindow({100, 50, 200, 100}, 0xff0000, QStringLiteral("Quarterly Report.pdf"));
    int calls = 0;
    std::optional<VeskScreenshot::Outcome> outcome;
    VeskScreenshot::performScreenshot(VeskScreenshot::Upload, VeskScreenshot::NonInteractive,
                                      {QStringLiteral("{{120.4, 60.6}, {100, 50}}")},
                                      [&](const VeskScreenshot::Outcome& o) {
                                          ++calls;
                                          outcome = o;
                                      });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 15000));
    EXPECT_TRUE(outcome->captured) << outcome->error.toStdString();
    // The request had 120.4 and 60.6; 60 instead of 61 shows that the fraction is dropped, not
    // rounded.
    EXPECT_EQ(outcome->captureRect, QRectF(120, 60, 100, 50)) << "the tool's own report wins";
    EXPECT_TRUE(outcome->name.startsWith(QStringLiteral("Quarterly Report.pdf ")))
        << outcome->name.toStdString();

    // The wait also ends on states ordered after StateCompleted, so the exact state is checked
    // separately below.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !records.isEmpty() && records.constFirst()->state() >= VeskUpload::StateCompleted; },
        30000));
    EXPECT_EQ(records.size(), 1) << "handed to the upload pipeline once";
    EXPECT_EQ(calls, 1);
    const VeskUploadRef upload = records.constFirst();
    EXPECT_EQ(upload->state(), VeskUpload::StateCompleted);
    EXPECT_TRUE(upload->filename().startsWith(QStringLiteral("Quarterly Report.pdf ")))
        << upload->filename().toStdString();
    EXPECT_TRUE(upload->filename().endsWith(QStringLiteral(".png")) ||
                upload->filename().endsWith(QStringLiteral(".jpg")));
}

TEST_F(VeskScreenshotUploadTest, AWindowCaptureIsNamedByTheSizeOfItsImage)
{
    display.createWindow({100, 50, 200, 100}, 0xff0000, QStringLiteral("Behind"));
    display.createWindow({400, 300, 160, 120}, 0x00ff00, QStringLiteral("Build Log"));
    std::optional<VeskScreenshot::Outcome> outcome;
    // The rectangle passed along touches neither window, so the expected title can't come from it.
    VeskScreenshot::performScreenshot(VeskScreenshot::Upload, VeskScreenshot::NonInteractive,
                                      {QStringLiteral("{{0, 0}, {10, 10}}"), QStringLiteral("-W")},
                                      [&](const VeskScreenshot::Outcome& o) { outcome = o; });
    // The user clicks the window once the tool's selection is up.
    WindowList windows(display.name());
    // A click sent before the selection window is up would not reach the tool.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& window : windows.onScreenWindows())
                if (window.name == QLatin1String(ScreenshotTool::selectionWindowTitle))
                    return true;
            return false;
        },
        10000));
    // The point 450, 350 lies in "Build Log", which covers x 400 to 560 and y 300 to 420, and
    // outside "Behind".
    EXPECT_EQ(display.xdotool({QStringLiteral("mousemove"), QStringLiteral("450"), QStringLiteral("350"),
                               QStringLiteral("click"), QStringLiteral("1")}),
              0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 15000));
    EXPECT_TRUE(outcome->captured) << outcome->error.toStdString();
    EXPECT_TRUE(outcome->windowMode);
    EXPECT_TRUE(outcome->name.startsWith(QStringLiteral("Build Log "))) << outcome->name.toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !records.isEmpty() && records.constFirst()->state() >= VeskUpload::StateCompleted; },
        30000));
    EXPECT_TRUE(records.constFirst()->filename().startsWith(QStringLiteral("Build Log ")))
        << records.constFirst()->filename().toStdString();
}
