// The window alert sheets are shown on when no ordinary window is at hand.
//
// The X11 part needs a Qt of its own on the xcb platform, so one test runs
// this executable again on a private Xvfb display with only that case.

#include "foundation/ui/windows/KivraAlertWindow.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "platform/desktop/AllDesktops.h"
#include "support/TestEnvironment.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <cstdlib>
#include <cstring>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

namespace {
// Environment variable that tells the two runs of this executable apart: the outer test passes its
// name on for the child run, and the X11 case skips itself when it is not set.
const char* kOnDisplayVariable = "KIVRA_ALERT_WINDOW_ON_X11";
}

class KivraAlertWindowTest : public KivraTest
{
};

TEST_F(KivraAlertWindowTest, IsAnInvisibleFramelessTopWindowThatTakesNoFocus)
{
    const QRect frame(10, 20, 640, 480);
    KivraAlertWindow window(frame);
    const Qt::WindowFlags flags = window.windowFlags();
    for (const Qt::WindowType flag :
         {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus,
          Qt::NoDropShadowWindowHint, Qt::WindowTransparentForInput})
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
    // The type is a value held in several bits of the flags, not a single flag, so it is compared
    // whole instead of with testFlag.
    EXPECT_EQ(window.windowType(), Qt::Tool);
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(window.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(window.objectName(), "alertWindow");
    EXPECT_EQ(window.accessibleName(), "alertWindow");

    window.show();
    // The geometry is read only once the window is exposed, because a window system may still move
    // or resize it while it is being shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.geometry(), frame);
}

TEST_F(KivraAlertWindowTest, CarriesASheetAndStaysUpAfterIt)
{
    KivraAlertWindow window(QRect(0, 0, 800, 600));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int response = 0;
    // release() gives up the smart pointer's ownership. QPointer turns null if the sheet is
    // deleted, which is why the wait below tests the pointer before using it.
    QPointer<KivraAlert> sheet = KivraAlert::microphoneMutedAlert().release();
    sheet->beginSheetModalForWindow(&window, [&response](int answer) { response = answer; });
    ASSERT_TRUE(QTest::qWaitFor([&sheet] { return sheet && sheet->isVisible(); }, 2000));
    EXPECT_EQ(sheet->parentWidget(), &window);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(KivraAlert::isShown());
    // The second button answers 1001. The handler has run by the time click() returns, so no wait
    // is needed, and nothing below touches the sheet again.
    sheet->alertButtons().at(1)->click();
    EXPECT_EQ(response, 1001);
    EXPECT_FALSE(KivraAlert::isShown());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(KivraAlertWindowTest, IsOnEveryDesktopAndDrawsNothingOnX11)
{
    XvfbDisplay display;
    ASSERT_TRUE(display.isRunning()) << "Xvfb did not start";
    // Starts as a failure, so a child run that never reports an exit code can't pass.
    int exitCode = -1;
    const QByteArray output =
        display.runTestsHere(kOnDisplayVariable, QStringLiteral("KivraAlertWindowOnX11.*"), &exitCode);
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    // An exit code of 0 is not enough: a skipped case or a filter that matches nothing also ends
    // with 0, but then the summary says that 0 tests passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(KivraAlertWindowOnX11, MappedStickyAboveAndShapedAway)
{
    if (!qEnvironmentVariableIsSet(kOnDisplayVariable))
        GTEST_SKIP() << "runs inside KivraAlertWindowTest on its own display";
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // On another platform than xcb the interface is null, and the calls below would have no
    // connection to use.
    ASSERT_TRUE(x11 && x11->connection());
    xcb_connection_t* connection = x11->connection();

    // Turns a name into the server's number for it, waiting for the reply. The 0 asks the server
    // to create the atom if it doesn't exist yet. A failed request gives XCB_ATOM_NONE, and the
    // reply belongs to the caller, who must free it.
    const auto atom = [connection](const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };

    KivraAlertWindow window(QRect(0, 0, 400, 300));
    window.show();
    ASSERT_TRUE(window.isVisible());
    const auto id = xcb_window_t(window.winId());
    // Shaped to nothing, it may never count as exposed: its state is what shows it is up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return AllDesktops::isOnAllDesktops(connection, id); }, 10000));
    // Ours, kept by the toolkit beside its own state (stays on top).
    EXPECT_TRUE(AllDesktops::isOnAllDesktops(connection, id));
    // The length of 64 counts four-byte units, so up to 64 atoms are read.
    auto* state = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64),
        nullptr);
    ASSERT_NE(state, nullptr);
    const auto* states = static_cast<const xcb_atom_t*>(xcb_get_property_value(state));
    // The value length is in bytes and an atom takes four, hence the division. The atoms are
    // copied before the free below, because states points into the reply.
    const QList<xcb_atom_t> stateList(states, states + xcb_get_property_value_length(state) / 4);
    std::free(state);
    EXPECT_TRUE(stateList.contains(atom("_NET_WM_STATE_ABOVE")));
    EXPECT_TRUE(stateList.contains(atom("_NET_WM_STATE_STICKY")));

    // No compositing manager here: the window is shaped to nothing of itself.
    auto* shape = xcb_shape_get_rectangles_reply(
        connection, xcb_shape_get_rectangles(connection, id, XCB_SHAPE_SK_BOUNDING), nullptr);
    ASSERT_NE(shape, nullptr);
    const int count = xcb_shape_get_rectangles_rectangles_length(shape);
    const xcb_rectangle_t* rectangles = xcb_shape_get_rectangles_rectangles(shape);
    // Having no rectangles at all passes too, as that is an empty shape. The coordinates are
    // relative to the window, so the comparison starts at (0, 0), and a rectangle outside that
    // area covers nothing of the window.
    for (int i = 0; i < count; ++i)
        EXPECT_FALSE(QRect(rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height)
                         .intersects(QRect(0, 0, 400, 300)));
    std::free(shape);
}
