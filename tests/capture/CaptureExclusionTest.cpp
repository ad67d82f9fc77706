// Windows of ours marked as left out of captures under a real X server: the
// capture tool's image shows what lies behind them, other windows stay in,
// and the windows are back on the screen once the tool has finished.
//
// The X11 part needs a Qt of its own on the xcb platform, so the test runs
// this executable again on a private Xvfb display with only that case.

#include "platform/desktop/CaptureExclusion.h"
#include "capture/CaptureToolSupport.h"
#include "platform/desktop/ScreenGrabber.h"
#include "platform/desktop/ScreenshotTool.h"

#include "support/TestEnvironment.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <optional>

#include <gtest/gtest.h>

namespace {

const char* kOnDisplayVariable = "KIVRA_CAPTURE_EXCLUSION_ON_X11";

std::unique_ptr<QWidget> colouredWindow(const QRect& frame, Qt::GlobalColor colour)
{
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint |
                                                         Qt::X11BypassWindowManagerHint);
    window->setGeometry(frame);
    QPalette palette;
    palette.setColor(QPalette::Window, colour);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->show();
    return window;
}

// Captures (0, 0, 700, 300) to a file with the tool; null on failure.
QImage capture(ScreenshotTool& tool, const QString& file)
{
    std::optional<ScreenshotTool::Result> result;
    QFile::remove(file);
    tool.run({QStringLiteral("-R0,0,700,300"), QStringLiteral("-x"), QStringLiteral("-tpng"), file}, 20000,
             [&](const ScreenshotTool::Result& r) { result = r; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 25000) || !result->captured())
        return {};
    return QImage(file);
}

// The X server shows the colour at a point of the screen.
bool screenShows(const QPoint& at, const QColor& colour)
{
    QString error;
    const QImage screen = ScreenGrabber::grab(QRect(at, QSize(1, 1)), &error);
    return !screen.isNull() && screen.pixelColor(0, 0) == colour;
}

} // namespace

TEST(CaptureExclusionTest, ExcludedWindowsAreLeftOutOfCapturesOnX11)
{
    XvfbDisplay display;
    ASSERT_TRUE(display.isRunning()) << "Xvfb did not start";
    int exitCode = -1;
    const QByteArray output =
        display.runTestsHere(kOnDisplayVariable, QStringLiteral("CaptureExclusionOnX11.*"), &exitCode);
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(CaptureExclusionOnX11, TheToolCapturesWhatLiesBehind)
{
    if (!qEnvironmentVariableIsSet(kOnDisplayVariable))
        GTEST_SKIP() << "runs inside CaptureExclusionTest on its own display";
    const auto hint = colouredWindow({100, 100, 200, 100}, Qt::green);
    const auto other = colouredWindow({400, 100, 200, 100}, Qt::red);
    CaptureExclusion::setExcluded(hint.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(hint.get()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other.get()));
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            return screenShows({200, 150}, Qt::green) && screenShows({500, 150}, Qt::red);
        },
        10000));

    ScreenshotTool tool;
    useBuiltCaptureTool(tool);
    const QString file = TestEnvironment::root() + QStringLiteral("/capture.png");

    const QImage left = capture(tool, file);
    ASSERT_FALSE(left.isNull());
    EXPECT_NE(left.pixelColor(200, 150), QColor(Qt::green)) << "the excluded window is in the capture";
    EXPECT_EQ(left.pixelColor(500, 150), QColor(Qt::red));
    EXPECT_EQ(CaptureExclusion::hiddenCount(), 0);
    EXPECT_TRUE(hint->isVisible());

    // Back on the screen: a capture once it is no longer excluded shows it.
    CaptureExclusion::setExcluded(hint.get(), false);
    ASSERT_TRUE(QTest::qWaitFor([] { return screenShows({200, 150}, Qt::green); }, 10000));
    const QImage shown = capture(tool, file);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixelColor(200, 150), QColor(Qt::green));
}
