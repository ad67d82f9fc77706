// Drawing on the screen while recording under a real X server: the canvas
// lets clicks through until drawing is switched on, then takes the pointer;
// what is drawn shows on the screen (and so in a recording of it) while the
// rest of the screen shows through.
//
// The X11 part needs a Qt of its own on the xcb platform, so the test runs
// this executable again on a private Xvfb display with only that case.

#include "annotate/archive/ArchivedColor.h"
#include "annotate/canvas/AnnotateCanvasView.h"
#include "annotate/canvas/Document.h"
#include "annotate/controls/VSKAnnotationToolPicker.h"
#include "annotate/graphics/Graphic.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/WindowShape.h"
#include "recordings/panels/VeskRecordingAnnotationToolPanel.h"
#include "recordings/panels/VeskRecordingAnnotationWindowController.h"
#include "support/TestEnvironment.h"
#include "support/XvfbDisplay.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

const char* kOnDisplayVariable = "KIVRA_RECORDING_ANNOTATION_ON_X11";

// Another program's window: a plain X window filled blue over the whole screen.
class OtherProgramWindow
{
public:
    explicit OtherProgramWindow(const QSize& size)
    {
        m_connection = xcb_connect(nullptr, nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const uint32_t values[] = {0x0000FF, 1, XCB_EVENT_MASK_BUTTON_PRESS};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0,
                          uint16_t(size.width()), uint16_t(size.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
        m_root = screen->root;
    }
    ~OtherProgramWindow() { xcb_disconnect(m_connection); }

    // Button presses that reached this window since the last call, up to now:
    // a round trip to the server first brings in every event sent before it.
    int takePresses()
    {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        int presses = 0;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS)
                ++presses;
            std::free(event);
        }
        return presses;
    }
    // Whether another client holds the pointer: our own grab attempt fails.
    bool pointerIsGrabbed()
    {
        auto* reply = xcb_grab_pointer_reply(
            m_connection,
            xcb_grab_pointer(m_connection, 0, m_root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                             XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
            nullptr);
        const bool grabbed = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
        if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS)
            xcb_ungrab_pointer(m_connection, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        std::free(reply);
        return grabbed;
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = 0;
    xcb_window_t m_root = 0;
};

int xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments);
}

// A drag as the user makes it, in steps.
void drag(QPoint from, QPoint to)
{
    QStringList steps{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                      QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int i = 1; i <= 6; ++i) {
        const QPoint p = from + (to - from) * i / 6;
        steps << QStringLiteral("mousemove") << QString::number(p.x()) << QString::number(p.y())
              << QStringLiteral("sleep") << QStringLiteral("0.03");
    }
    steps << QStringLiteral("mouseup") << QStringLiteral("1");
    ASSERT_EQ(xdotool(steps), 0);
}

// One frame of the screen as a screen recording takes it.
QImage recordFrame(const QString& file)
{
    QFile::remove(file);
    const QSize size = QGuiApplication::primaryScreen()->geometry().size();
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-video_size"),
                  QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), QStringLiteral("-i"),
                  qEnvironmentVariable("DISPLAY"), QStringLiteral("-frames:v"), QStringLiteral("1"), file});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return QImage(file);
}

bool reddish(const QColor& c)
{
    return c.red() > 150 && c.green() < 100 && c.blue() < 100;
}

} // namespace

TEST(RecordingAnnotationX11Test, DrawingAndClickThroughOnARealDisplay)
{
    XvfbDisplay display(800, 600);
    ASSERT_TRUE(display.isRunning()) << "Xvfb did not start";
    int exitCode = -1;
    const QByteArray output =
        display.runTestsHere(kOnDisplayVariable, QStringLiteral("RecordingAnnotationOnX11.*"), &exitCode);
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(RecordingAnnotationOnX11, TheCanvasSwitchesBetweenDrawingAndClickThrough)
{
    if (!qEnvironmentVariableIsSet(kOnDisplayVariable))
        GTEST_SKIP() << "runs inside RecordingAnnotationX11Test on its own display";
    ASSERT_TRUE(WindowShape::isAvailable());
    QScreen* screen = QGuiApplication::primaryScreen();
    OtherProgramWindow other(screen->geometry().size());
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setData(Graphic::colorKey,
                     ArchivedColor::archive(QColor(255, 0, 0), QStringLiteral("deviceRGB")));
    defaults.setInteger(VSKAnnotationToolPicker::FadeOutTimeKey, 2); // drawings stay

    VeskRecordingAnnotationWindowController controller;
    controller.prepareForRecordingOn(screen);
    QWidget* canvas = controller.canvasWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->isVisible(); }, 10000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(canvas, 10000));

    // Passive: nothing drawn shows, and a click reaches the program beneath.
    EXPECT_TRUE(WindowShape::rectangles(canvas, true).isEmpty()) << "empty input shape";
    EXPECT_TRUE(WindowShape::rectangles(canvas, false).isEmpty()) << "nothing drawn";
    other.takePresses();
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("300"),
                       QStringLiteral("click"), QStringLiteral("1")}),
              0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.takePresses() > 0; }, 10000)) << "the click went through";
    EXPECT_FALSE(other.pointerIsGrabbed());

    // Drawing: the canvas takes the pointer and the line lands in the document.
    controller.setConfinementRect(QRect(), screen);
    controller.picker()->setCurrentTool(1);
    controller.toggleAnnotationWindowKeyStatus(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.pointerIsGrabbed(); }, 10000)) << "the pointer is taken";
    drag(QPoint(100, 200), QPoint(500, 200));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.fakeDocument()->graphics().size() == 1; }, 10000));
    EXPECT_EQ(other.takePresses(), 0) << "the program beneath got none of the drawing";

    // The line is on the screen, and the screen around it shows through.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !WindowShape::rectangles(canvas, false).isEmpty(); }, 10000));
    // Recorded again until the line has been painted.
    QImage frame;
    (void)QTest::qWaitFor(
        [&] {
            frame = recordFrame(TestEnvironment::root() + QStringLiteral("/frame.png"));
            return !frame.isNull() && reddish(frame.pixelColor(300, 200));
        },
        20000);
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(reddish(frame.pixelColor(300, 200))) << frame.pixelColor(300, 200).name().toStdString();
    EXPECT_EQ(frame.pixelColor(300, 400), QColor(0, 0, 255))
        << frame.pixelColor(300, 400).name().toStdString();
    EXPECT_EQ(frame.pixelColor(50, 50), QColor(0, 0, 255));

    // Back to click-through: the drawing stays, the pointer is free, clicks go through.
    controller.toggleAnnotationWindowKeyStatus(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !other.pointerIsGrabbed(); }, 10000));
    EXPECT_TRUE(WindowShape::rectangles(canvas, true).isEmpty());
    drag(QPoint(100, 400), QPoint(400, 400));
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.takePresses() > 0; }, 10000));
    EXPECT_EQ(controller.fakeDocument()->graphics().size(), 1);
}
