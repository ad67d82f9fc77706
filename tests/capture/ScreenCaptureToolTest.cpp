// kivra-screencapture run as a child process against a private Xvfb.

#include "capture/CaptureToolSupport.h"
#include "platform/desktop/ScreenshotTool.h"
#include "platform/desktop/WindowList.h"

#include "support/TestEnvironment.h"
#include "support/XvfbDisplay.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <optional>

#include <sys/resource.h>

#include <gtest/gtest.h>
#include <sys/xattr.h>

namespace {

// What a finished run left behind. An exit code of -1 means that the tool did not end normally,
// since a process cannot return a negative code itself.
struct ToolRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Each test runs the built tool as a child process on a display whose windows and colours are
// known, then checks the exit code, the printed text and the pixels. Tests that need no input call
// tool(); interactive ones call startTool(), send mouse or key events, then call finish().
class ScreenCaptureToolTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        // A fatal failure in SetUp keeps the test's body from running, so a missing display or
        // tool is reported once, here.
        ASSERT_TRUE(display.isRunning()) << "Xvfb did not start";
        ASSERT_TRUE(QFile::exists(kCaptureTool)) << "build the kivra-screencapture target";
        // Made after the base fixture has reset the temporary folders.
        folder.emplace();
        ASSERT_TRUE(folder->isValid());
        // A known pattern: red window with a blue square in it, a green window.
        red = display.createWindow({100, 50, 200, 100}, 0xff0000, QStringLiteral("Red Window"));
        // The position is relative to the red window, so the square covers (110, 60) to (159, 109)
        // on the screen.
        display.createWindow({10, 10, 50, 50}, 0x0000ff, QString(), 0, {}, red);
        green = display.createWindow({400, 300, 100, 100}, 0x00ff00, QStringLiteral("Green Window"));
    }

    void startTool(QProcess& process, const QStringList& arguments,
                   const QProcessEnvironment& environment = {})
    {
        // An empty environment stands for the private display's own, so the tool cannot be started
        // here with a truly empty one.
        process.setProcessEnvironment(environment.isEmpty() ? display.environment() : environment);
        process.start(kCaptureTool, arguments);
        ASSERT_TRUE(process.waitForStarted(5000));
    }

    static ToolRun finish(QProcess& process)
    {
        // EXPECT is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(process.waitForFinished(20000));
        // A tool killed by a signal gets -1, so it cannot be mistaken for one of the tool's own
        // exit codes.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Blocks until the tool ends, which leaves no chance to send it input in between.
    ToolRun tool(const QStringList& arguments, const QProcessEnvironment& environment = {})
    {
        QProcess process;
        startTool(process, arguments, environment);
        return finish(process);
    }

    // Waits until the tool's selection window is on screen.
    bool waitForSelectionWindow()
    {
        // Looks at the private display, not at the one the tests may have been started from.
        WindowList windows(display.name());
        QElapsedTimer clock;
        clock.start();
        // Looks again every 50 ms for up to 10 seconds, as the tool needs time to start; false
        // then lets the caller's ASSERT fail.
        while (clock.elapsed() < 10000) {
            for (const auto& window : windows.onScreenWindows()) {
                if (window.name == QLatin1String(ScreenshotTool::selectionWindowTitle)) {
                    QThread::msleep(200); // let it take the keyboard
                    return true;
                }
            }
            QThread::msleep(50);
        }
        return false;
    }

    QString path(const QString& name) const { return folder->filePath(name); }

    XvfbDisplay display;
    // Empty until SetUp fills it: a plain member would make its folder in the constructor, before
    // the base fixture resets the temporary folders.
    std::optional<QTemporaryDir> folder;
    xcb_window_t red = 0;
    xcb_window_t green = 0;
};

} // namespace

TEST_F(ScreenCaptureToolTest, GrabsTheRectangleIntoAFile)
{
    // The numbers are x, y, width and height on the screen, so a screen point is found in the
    // image at x - 90, y - 40. The red window at (100, 50) thus begins at pixel (10, 10).
    const ToolRun run = tool({QStringLiteral("-x"), QStringLiteral("-R90,40,220,120"), path("area.png")});
    ASSERT_EQ(run.exitCode, ScreenshotTool::Captured) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("captureRect = (90, 40, 220, 120)")))
        << run.out.toStdString();

    const QImage image(path("area.png"));
    ASSERT_EQ(image.size(), QSize(220, 120));
    // With no buffer and a size of 0, getxattr returns the length of the attribute, or -1 if there
    // is none. This checks that the mark exists, not what it holds.
    EXPECT_GE(
        ::getxattr(QFile::encodeName(path("area.png")).constData(), "user.kivra.isScreenCapture", nullptr, 0),
        0)
        << "the file carries the mark by which uploads know a screenshot";
    EXPECT_EQ(image.pixel(2, 2) & 0xffffff, 0x000000u) << "root background left of the red window";
    // The mask drops the alpha byte, so only the colour is compared.
    EXPECT_EQ(image.pixel(15, 15) & 0xffffff, 0xff0000u) << "red window at (100, 50)";
    EXPECT_EQ(image.pixel(25, 25) & 0xffffff, 0x0000ffu) << "blue square at (110, 60)";
    // The window ends at 100 + 200 - 1 = 299 and 50 + 100 - 1 = 149 on the screen, which is pixel
    // (209, 109) here.
    EXPECT_EQ(image.pixel(209, 109) & 0xffffff, 0xff0000u) << "last pixel of the red window";
    EXPECT_EQ(image.pixel(219, 119) & 0xffffff, 0x000000u);

    // A rectangle reaching past the screen's corner: the part off the screen is
    // opaque black, the rest in place.
    display.createWindow({1000, 740, 24, 28}, 0xffff00, QStringLiteral("Corner"));
    // The yellow window ends at (1024, 768), so it fills only the first 24 columns and 28 rows of
    // the 50 x 50 image. Pixel (40, 40) lies beyond both.
    const ToolRun corner =
        tool({QStringLiteral("-x"), QStringLiteral("-R1000,740,50,50"), path("corner.png")});
    ASSERT_EQ(corner.exitCode, ScreenshotTool::Captured) << corner.err.toStdString();
    const QImage cornerImage(path("corner.png"));
    ASSERT_EQ(cornerImage.size(), QSize(50, 50));
    // Compared without a mask, so the alpha must be 255 as well.
    EXPECT_EQ(cornerImage.pixel(5, 5), 0xffffff00u) << "the yellow window";
    EXPECT_EQ(cornerImage.pixel(40, 40), 0xff000000u) << "off the screen";

    // JPEG, and a window by its id.
    const ToolRun jpeg = tool(
        {QStringLiteral("-t"), QStringLiteral("jpg"), QStringLiteral("-l%1").arg(green), path("window.jpg")});
    ASSERT_EQ(jpeg.exitCode, ScreenshotTool::Captured) << jpeg.err.toStdString();
    EXPECT_TRUE(jpeg.out.contains(QStringLiteral("captureRect = (400, 300, 100, 100)")));
    QFile file(path("window.jpg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The first bytes show what was really written; the file's name alone would not.
    EXPECT_TRUE(file.read(3) == QByteArray("\xff\xd8\xff", 3)) << "a JPEG file";
    const QImage window(path("window.jpg"));
    ASSERT_EQ(window.size(), QSize(100, 100));
    // JPEG changes colours slightly, so the centre is checked against ranges, not for pure green.
    const QColor centre = window.pixelColor(50, 50);
    EXPECT_LT(centre.red(), 20);
    EXPECT_GT(centre.green(), 235);
}

TEST_F(ScreenCaptureToolTest, HandsOverTheClipboardImageOrTheFileThatIsUploaded)
{
    const QString handover = path("handover");
    QProcessEnvironment environment = display.environment();
    // With "-c" the tool writes the image to the file this variable names, and the test reads it
    // there.
    environment.insert(QString::fromLatin1(ScreenshotTool::clipboardFileVariable), handover);
    const auto handOver = [&](const QStringList& format) {
        // Removed before each run, so a run that writes nothing yields empty bytes and not the
        // image of the run before.
        QFile::remove(handover);
        const ToolRun run =
            tool(QStringList{QStringLiteral("-x"), QStringLiteral("-c"), QStringLiteral("-R90,40,220,120")} +
                     format,
                 environment);
        QFile file(handover);
        return std::make_pair(run, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    };

    // Without a format: a PNG for the clipboard, the screen's pixels exactly.
    const auto [plain, png] = handOver({});
    ASSERT_EQ(plain.exitCode, ScreenshotTool::Captured) << plain.err.toStdString();
    EXPECT_TRUE(plain.out.contains(QStringLiteral("captureTimes = grab "))) << plain.out.toStdString();
    const QImage screen = QImage::fromData(png, "PNG");
    ASSERT_EQ(screen.size(), QSize(220, 120));
    EXPECT_EQ(screen.pixel(25, 25) & 0xffffff, 0x0000ffu);

    // With one: the very file the upload would have made of that picture.
    const auto [jpegRun, jpeg] = handOver({QStringLiteral("-tjpg")});
    ASSERT_EQ(jpegRun.exitCode, ScreenshotTool::Captured) << jpegRun.err.toStdString();
    QByteArray uploadJpeg;
    QBuffer buffer(&uploadJpeg);
    buffer.open(QIODevice::WriteOnly);
    // The expected file is made from the exact pixels of the PNG, through Qt's JPEG writer at its
    // default quality. The bytes can match only if the tool converts and encodes the same way and
    // the screen has not changed between the two runs.
    ASSERT_TRUE(screen.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG"));
    EXPECT_EQ(jpeg, uploadJpeg) << "JPEG of the upload's default quality";

    // The format may stand apart from "-t", as here, or be joined to it, as in "-tjpg" above.
    const auto [pngRun, uploadPng] = handOver({QStringLiteral("-t"), QStringLiteral("png")});
    ASSERT_EQ(pngRun.exitCode, ScreenshotTool::Captured) << pngRun.err.toStdString();
    ASSERT_TRUE(uploadPng.startsWith("\x89PNG"));
    // Pixels are compared, not bytes: both files are lossless but compressed differently.
    EXPECT_EQ(QImage::fromData(uploadPng, "PNG").convertToFormat(QImage::Format_RGB32),
              screen.convertToFormat(QImage::Format_RGB32));
    EXPECT_LT(uploadPng.size(), png.size()) << "the upload's PNG is the smaller, finer-compressed one";

    // A failed grab hands nothing over, whatever the format.
    for (const QString& format : {QStringLiteral("-tjpg"), QStringLiteral("-tpng")}) {
        // Without this the file of the last good run would still be there and the check below
        // would fail.
        QFile::remove(handover);
        const ToolRun failed =
            tool({QStringLiteral("-x"), QStringLiteral("-c"), QStringLiteral("-R5000,5000,10,10"), format},
                 environment);
        EXPECT_EQ(failed.exitCode, ScreenshotTool::CaptureFailed) << failed.err.toStdString();
        EXPECT_FALSE(QFile::exists(handover));
    }
    const ToolRun bmp =
        tool({QStringLiteral("-x"), QStringLiteral("-c"), QStringLiteral("-tbmp")}, environment);
    // An unsupported format counts as a fault in the arguments, not as a failed capture.
    EXPECT_EQ(bmp.exitCode, ScreenshotTool::BadArguments);
    EXPECT_TRUE(bmp.err.contains(QStringLiteral("not bmp"))) << bmp.err.toStdString();
}

TEST_F(ScreenCaptureToolTest, SaysWhyACaptureFails)
{
    QProcessEnvironment noClipboard = display.environment();
    // Removed in case the environment the tests run in carries it, for then the "-c" case would
    // find a file to write to.
    noClipboard.remove(QString::fromLatin1(ScreenshotTool::clipboardFileVariable));
    QProcessEnvironment noDisplay = display.environment();
    noDisplay.insert(QStringLiteral("DISPLAY"), QStringLiteral(":987654"));
    // Faults in the arguments give BadArguments, a sound request that the display cannot serve
    // gives CaptureFailed, and an image that cannot be stored gives WriteFailed. An empty
    // environment means the private display.
    const struct
    {
        QStringList arguments;
        QProcessEnvironment environment;
        int exitCode;
        QString reason;
    } cases[] = {
        {{QStringLiteral("-R5000,5000,100,100"), path("a.png")},
         {},
         ScreenshotTool::CaptureFailed,
         QStringLiteral("off every screen")},
        {{QStringLiteral("-R0,0,0,10"), path("a.png")},
         {},
         ScreenshotTool::BadArguments,
         QStringLiteral("bad rectangle")},
        {{QStringLiteral("-R1,2,3"), path("a.png")},
         {},
         ScreenshotTool::BadArguments,
         QStringLiteral("bad rectangle")},
        {{QStringLiteral("-q"), path("a.png")},
         {},
         ScreenshotTool::BadArguments,
         QStringLiteral("unknown option -q")},
        {{QStringLiteral("-tgif"), path("a.png")},
         {},
         ScreenshotTool::BadArguments,
         QStringLiteral("unsupported format")},
        {{QStringLiteral("-x")},
         {},
         ScreenshotTool::BadArguments,
         QStringLiteral("nowhere to put the image")},
        {{QStringLiteral("-x"), QStringLiteral("-c")},
         noClipboard,
         ScreenshotTool::BadArguments,
         QStringLiteral("give a file instead")},
        {{QStringLiteral("-l0x7fffff"), path("a.png")},
         {},
         ScreenshotTool::CaptureFailed,
         QStringLiteral("is not on screen")},
        {{QStringLiteral("-R0,0,10,10"), path("a.png")},
         noDisplay,
         ScreenshotTool::CaptureFailed,
         QStringLiteral("cannot connect to the X11 display")},
        {{QStringLiteral("-R0,0,10,10"), path("missing/a.png")},
         {},
         ScreenshotTool::WriteFailed,
         QStringLiteral("cannot write")},
    };
    for (const auto& c : cases) {
        const ToolRun run = tool(c.arguments, c.environment);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.reason)) << run.err.toStdString();
        // The rectangle is printed only for a capture that succeeded, so it must be missing even
        // when the grab worked and only the write failed.
        EXPECT_FALSE(run.out.contains(QStringLiteral("captureRect")));
    }
    // Nearly every case names this file, and none may leave it behind, not even empty.
    EXPECT_FALSE(QFile::exists(path("a.png")));
}

TEST_F(ScreenCaptureToolTest, AFailedWriteLeavesNoPartialImage)
{
    // A file size limit stands in for a full disk: the write fails midway.
    QProcess process;
    // The modifier runs in the child between fork and exec, so the limit binds the tool and not
    // the test process.
    process.setChildProcessModifier([] {
        // 200 bytes is less than the PNG of a 600 x 400 area needs. Going past the limit also
        // raises SIGXFSZ, which by default kills the process, so the expected exit code shows that
        // the tool lived on to report the error.
        rlimit limit{200, 200};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    startTool(process, {QStringLiteral("-R0,0,600,400"), path("big.png")});
    const ToolRun run = finish(process);
    EXPECT_EQ(run.exitCode, ScreenshotTool::WriteFailed) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("cannot write"))) << run.err.toStdString();
    // Hidden files are listed too, since a temporary file whose name begins with a dot would
    // otherwise be missed.
    EXPECT_TRUE(QDir(folder->path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << "neither the image nor a temporary file stays: "
        << QDir(folder->path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
}

TEST_F(ScreenCaptureToolTest, InteractiveSelectionTakesTheDraggedArea)
{
    QProcess process;
    startTool(process, {QStringLiteral("-x"), QStringLiteral("-i"), path("drag.png")});
    // Events sent before the selection window is up would go to the windows below it and the tool
    // would wait on.
    ASSERT_TRUE(waitForSelectionWindow());
    // The button goes down at (95, 45) and up at (195, 125), which gives 195 - 95 = 100 by 125 -
    // 45 = 80: the point of release is not part of the area.
    EXPECT_EQ(display.xdotool({QStringLiteral("mousemove"), QStringLiteral("95"), QStringLiteral("45"),
                               QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                               QStringLiteral("150"), QStringLiteral("100"), QStringLiteral("mousemove"),
                               QStringLiteral("195"), QStringLiteral("125"), QStringLiteral("mouseup"),
                               QStringLiteral("1")}),
              0);
    const ToolRun run = finish(process);
    ASSERT_EQ(run.exitCode, ScreenshotTool::Captured) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("captureRect = (95, 45, 100, 80)"))) << run.out.toStdString();
    const QImage image(path("drag.png"));
    ASSERT_EQ(image.size(), QSize(100, 80));
    // Pixel (1, 1) is (96, 46) on the screen, just outside the red window, which begins at pixel
    // (5, 5).
    EXPECT_EQ(image.pixel(1, 1) & 0xffffff, 0x000000u);
    EXPECT_EQ(image.pixel(10, 10) & 0xffffff, 0xff0000u) << "the still image, not the dimmed selection";
    // Pixel (20, 20) is (115, 65) on the screen, inside the blue square.
    EXPECT_EQ(image.pixel(20, 20) & 0xffffff, 0x0000ffu);
}

TEST_F(ScreenCaptureToolTest, InteractiveSelectionPicksAWindowOrIsCancelled)
{
    {
        // Space switches to windows; a click takes the window under it.
        QProcess process;
        startTool(process, {QStringLiteral("-x"), QStringLiteral("-i"), path("window.png")});
        ASSERT_TRUE(waitForSelectionWindow());
        // The click at (450, 350) is the middle of the green window; the rectangle taken is the
        // window's own, wherever in it the click falls.
        EXPECT_EQ(display.xdotool({QStringLiteral("key"), QStringLiteral("space"),
                                   QStringLiteral("mousemove"), QStringLiteral("450"), QStringLiteral("350"),
                                   QStringLiteral("click"), QStringLiteral("1")}),
                  0);
        const ToolRun run = finish(process);
        ASSERT_EQ(run.exitCode, ScreenshotTool::Captured) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("captureRect = (400, 300, 100, 100)")))
            << run.out.toStdString();
        EXPECT_EQ(QImage(path("window.png")).size(), QSize(100, 100));
    }
    {
        // "-W" starts in window mode.
        QProcess process;
        startTool(process, {QStringLiteral("-W"), QStringLiteral("-x"), path("red.png")});
        ASSERT_TRUE(waitForSelectionWindow());
        // The point lies in the red window but below the blue square, which ends at row 109, so
        // the click is on the red window itself.
        EXPECT_EQ(display.xdotool({QStringLiteral("mousemove"), QStringLiteral("120"), QStringLiteral("130"),
                                   QStringLiteral("click"), QStringLiteral("1")}),
                  0);
        const ToolRun run = finish(process);
        ASSERT_EQ(run.exitCode, ScreenshotTool::Captured) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("captureRect = (100, 50, 200, 100)")))
            << run.out.toStdString();
    }
    {
        QProcess process;
        startTool(process, {QStringLiteral("-x"), QStringLiteral("-i"), path("cancelled.png")});
        ASSERT_TRUE(waitForSelectionWindow());
        EXPECT_EQ(display.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
        const ToolRun run = finish(process);
        // Cancelling has an exit code of its own, so a caller can tell it from a failure, and it
        // leaves no file.
        EXPECT_EQ(run.exitCode, ScreenshotTool::Cancelled);
        EXPECT_FALSE(QFile::exists(path("cancelled.png")));
    }
}
