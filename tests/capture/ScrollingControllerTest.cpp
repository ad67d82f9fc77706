// What the screenshot controller makes of a scrolling capture's ending, and
// its refusal to start without XTEST.

#include "capture/ScreenshotControllerFixture.h"

#include "capture/ScrollCaptureKivraFeature.h"
#include "capture/VeskScreenshotSelectionView.h"
#include "foundation/GeometryText.h"
#include "support/TestFiles.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Replaces the controller's outside effects with recorders and plays the part of the capture
// engine. A test drags a selection on the real overlay, which makes the controller call the engine
// hook; the hook keeps the rectangle, the overlay-hiding callback and the completion instead of
// capturing anything. The test then calls that completion with an error or a file and checks what
// the recorders hold. Stills, notices and the resumed listening are all seen this way, without a
// capture tool or an upload.
class ScrollingControllerTest : public ScreenshotControllerFixture
{
protected:
    void SetUp() override
    {
        ScreenshotControllerFixture::SetUp();
        // With the first-use flag still set, the request in select() would stop at the hint and
        // there would be no overlay to drag on.
        ScrollCaptureKivraFeature::shared().setIsNewFeature(false);
        auto& hooks = controller->hooks();
        // Keeps just the first argument, the rectangle as text, and never calls the completion, so
        // a still that was started here stays unfinished.
        hooks.performScreenshot = [this](unsigned, unsigned, const QStringList& arguments,
                                         VeskScreenshot::Completion) { stills.append(arguments.value(0)); };
        hooks.notifyError = [this](const QString& title, const QString&) { notices.append(title); };
        hooks.trackScrollingError = [this](const ScrollingCaptureError& error) {
            tracked.append(error.code);
        };
        hooks.uploadScrollingImage = [this](const QByteArray& data, const QString& type,
                                            const QString& name) {
            uploads.append({data, type, name});
        };
        hooks.showMainWindow = [this] { ++mainWindowShown; };
        hooks.beginListeningForScreenshots = [this] { ++listening; };
        // Reads the member at each call, so a test can withdraw XTEST after SetUp has run.
        hooks.hasAccessibility = [this] { return xtest; };
        hooks.scrollingCapture = [this](VeskScreenshotSelectionView*, const QRectF& rect,
                                        std::function<void()> hide,
                                        VeskScreenshotController::Hooks::ScrollingCompletion completion) {
            engineRect = rect;
            hideOverlay = std::move(hide);
            ending = std::move(completion);
        };
    }

    // Shows the scrolling overlay and drags a selection on it.
    void select()
    {
        controller->showScreenshotSelectionWithOption(ScreenshotSelectionScrolling, false);
        VeskScreenshotSelectionView* view = controller->selectionViews().value(0);
        ASSERT_TRUE(view);
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(view, QPoint(200, 250));
        QTest::mouseMove(view, QPoint(300, 400));
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(300, 400));
        ASSERT_TRUE(ending) << "the engine was not started";
    }

    struct Upload
    {
        QByteArray data;
        QString type;
        QString name;
    };
    bool xtest = true;
    QStringList stills;
    QStringList notices;
    QList<int> tracked;
    QList<Upload> uploads;
    int mainWindowShown = 0;
    int listening = 0;
    QRectF engineRect;
    std::function<void()> hideOverlay;
    VeskScreenshotController::Hooks::ScrollingCompletion ending;
};

} // namespace

TEST_F(ScrollingControllerTest, EachErrorCodeHasItsOutcome)
{
    struct Case
    {
        int code;
        bool still;
        bool notice;
    };
    // Codes 0, 1 and 9 end silently, 2 gives both a still and a notice, 3 only a still, and 4, 7
    // and 8 only a notice.
    const QList<Case> cases = {
        {0, false, false}, {1, false, false}, {9, false, false}, {2, true, true},
        {3, true, false},  {4, false, true},  {7, false, true},  {8, false, true},
    };
    for (const Case& c : cases) {
        // The controller is shared by all cases, so the recorders are emptied each time and the
        // counts below belong to one code.
        stills.clear();
        notices.clear();
        tracked.clear();
        listening = 0;
        ending = nullptr;
        select();
        hideOverlay(); // the engine closes the overlay before it ends
        ASSERT_TRUE(waitForClosedOverlaysDeleted());
        ending(std::nullopt, std::nullopt, ScrollingCaptureError{"Kivra.ScrollingCapture", c.code, "why"});
        // A still runs after the overlay is gone; the notice comes a moment later.
        if (c.still) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !stills.isEmpty(); }, 10000)) << c.code;
        }
        if (c.notice) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !notices.isEmpty(); }, 10000)) << c.code;
        }
        // Nothing else after either would have come.
        QTest::qWait(VeskScreenshotController::OverlayHideDelayMs + 300);
        // Listening resumes once for every code, the silent ones included.
        EXPECT_EQ(listening, 1) << c.code;
        EXPECT_EQ(stills.size(), c.still ? 1 : 0) << c.code;
        if (c.still) {
            // The fallback still covers the same rectangle that the engine was given, compared
            // after its trip through text.
            EXPECT_EQ(GeometryText::rectFromString(stills.value(0)), engineRect) << c.code;
        }
        EXPECT_EQ(notices, c.notice ? QStringList{"Scrolling capture failed."} : QStringList()) << c.code;
        // Tracking goes with the notice, not with the still: code 3 takes a still and reports
        // nothing.
        EXPECT_EQ(tracked.size(), c.notice ? 1 : 0) << c.code;
        // Not checked after a still, since the recorder never completes it.
        if (!c.still) {
            EXPECT_FALSE(controller->isTakingScreenshot()) << c.code;
        }
        // Uploads are not cleared between cases, so one from any earlier code would show here too.
        EXPECT_TRUE(uploads.isEmpty());
    }
}

TEST_F(ScrollingControllerTest, AStitchedImageIsUploadedUnderItsName)
{
    VeskPreferences::setUploadFullResolutionImages(true);
    select();
    const QString file = TestEnvironment::root() + "/stitched.png";
    // The content is not a real picture, so the upload below matches only if the file's bytes are
    // passed on unchanged.
    TestFiles::write(file, "png bytes");
    // The name is the completion's first argument and wins over the file's own, "stitched". The
    // upload hook has run by the time this call returns, so nothing is waited for.
    ending(QString("Long Page"), QUrl::fromLocalFile(file), std::nullopt);
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads.at(0).data, "png bytes");
    EXPECT_EQ(uploads.at(0).type, "png");
    EXPECT_EQ(uploads.at(0).name, "Long Page");
    EXPECT_FALSE(controller->isTakingScreenshot());
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(ScrollingControllerTest, WithoutXTestThereIsANoticeAndNoOverlay)
{
    xtest = false;
    controller->showScreenshotSelectionWithOption(ScreenshotSelectionScrolling, false);
    EXPECT_TRUE(controller->selectionViews().isEmpty());
    EXPECT_FALSE(controller->isTakingScreenshot());
    // The refusal itself is immediate, but the notice may come a moment later and is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.isEmpty(); }, 1000));
    EXPECT_EQ(notices, QStringList{"Accessibility permission is required."});
    EXPECT_EQ(mainWindowShown, 1);
    // Still empty, so the engine hook was never called.
    EXPECT_FALSE(ending);
}
