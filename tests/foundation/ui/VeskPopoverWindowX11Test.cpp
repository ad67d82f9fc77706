// The popover panel on a real X server with two screens side by side: where it
// lands under an anchor window at the top and at the bottom of the first
// screen, carried over to the second, and that it is put on every desktop.
//
// Qt's X11 platform cannot be loaded next to the offscreen one, so the test
// runs this executable again on a private Xvfb display with only those cases.
#include "foundation/VeskPreferences.h"
#include "foundation/ui/windows/VeskPopoverWindow.h"
#include "platform/desktop/AllDesktops.h"

#include "support/XvfbDisplay.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/randr.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

namespace {
const char* kOnDisplayVariable = "KIVRA_POPOVER_ON_X11";

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Where the X server has the window, in root coordinates.
QPoint serverPosition(const QWidget& window)
{
    xcb_connection_t* c = connection();
    const auto id = static_cast<xcb_window_t>(window.winId());
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    if (!geometry)
        return {-1, -1};
    const xcb_window_t root = geometry->root;
    std::free(geometry);
    auto* moved = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr);
    if (!moved)
        return {-1, -1};
    const QPoint position(moved->dst_x, moved->dst_y);
    std::free(moved);
    return position;
}

quint32 desktopOf(const QWidget& window)
{
    xcb_connection_t* c = connection();
    const char name[] = "_NET_WM_DESKTOP";
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
    const xcb_atom_t desktop = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);
    auto* reply = xcb_get_property_reply(
        c,
        xcb_get_property(c, 0, static_cast<xcb_window_t>(window.winId()), desktop, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    quint32 value = 0;
    if (reply && xcb_get_property_value_length(reply) == 4)
        value = *static_cast<const quint32*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

std::unique_ptr<QWidget> anchorWindow(const QRect& frame)
{
    auto window = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint |
                                                         Qt::X11BypassWindowManagerHint);
    window->setGeometry(frame);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
}

// Splits the display's one X screen into two monitors side by side, which Qt
// sees as two screens: the first holds the server's output.
bool splitIntoTwoMonitors(XvfbDisplay& display, const QRect& first, const QRect& second)
{
    xcb_connection_t* c = display.connection();
    auto* resources = xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, display.root()), nullptr);
    if (!resources || xcb_randr_get_screen_resources_current_outputs_length(resources) < 1) {
        std::free(resources);
        return false;
    }
    const xcb_randr_output_t output = xcb_randr_get_screen_resources_current_outputs(resources)[0];
    std::free(resources);
    const auto setMonitor = [&](const char* name, const QRect& rect, bool primary,
                                std::optional<xcb_randr_output_t> withOutput) {
        struct
        {
            xcb_randr_monitor_info_t info;
            xcb_randr_output_t outputs[1];
        } monitor{};
        monitor.info.name = display.atom(name);
        monitor.info.primary = primary;
        monitor.info.automatic = 0;
        monitor.info.nOutput = withOutput ? 1 : 0;
        monitor.info.x = int16_t(rect.x());
        monitor.info.y = int16_t(rect.y());
        monitor.info.width = uint16_t(rect.width());
        monitor.info.height = uint16_t(rect.height());
        monitor.info.width_in_millimeters = uint32_t(rect.width() / 4);
        monitor.info.height_in_millimeters = uint32_t(rect.height() / 4);
        if (withOutput)
            monitor.outputs[0] = *withOutput;
        // Sent by hand: the generated request miscounts its length.
        struct
        {
            uint8_t majorOpcode;
            uint8_t minorOpcode;
            uint16_t length;
            xcb_window_t window;
        } header{};
        header.window = display.root();
        const size_t infoLength = sizeof monitor.info + (withOutput ? sizeof(xcb_randr_output_t) : 0);
        iovec parts[4];
        parts[2].iov_base = &header;
        parts[2].iov_len = sizeof header;
        parts[3].iov_base = &monitor;
        parts[3].iov_len = infoLength;
        xcb_protocol_request_t request{2, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
        const xcb_void_cookie_t cookie{xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &request)};
        return xcb_request_check(c, cookie);
    };
    xcb_generic_error_t* firstError = setMonitor("LEFT", first, true, output);
    xcb_generic_error_t* secondError = setMonitor("RIGHT", second, false, std::nullopt);
    const bool ok = !firstError && !secondError;
    std::free(firstError);
    std::free(secondError);
    display.sync();
    return ok;
}

bool onX11()
{
    return qEnvironmentVariableIsSet(kOnDisplayVariable);
}
} // namespace

TEST(VeskPopoverWindowX11Test, PlacesThePanelOnATwoScreenDisplay)
{
    XvfbDisplay display(2304, 800);
    ASSERT_TRUE(display.isRunning()) << "Xvfb did not start";
    ASSERT_TRUE(splitIntoTwoMonitors(display, QRect(0, 0, 1280, 800), QRect(1280, 0, 1024, 768)));
    int exitCode = -1;
    const QByteArray output =
        display.runTestsHere(kOnDisplayVariable, QStringLiteral("PopoverOnX11.*"), &exitCode);
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST(PopoverOnX11, LandsUnderTheAnchorOnEitherScreen)
{
    if (!onX11())
        GTEST_SKIP() << "runs on its own X server, started by VeskPopoverWindowX11Test";
    QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    std::sort(screens.begin(), screens.end(),
              [](const QScreen* a, const QScreen* b) { return a->geometry().x() < b->geometry().x(); });
    ASSERT_EQ(screens[0]->geometry(), QRect(0, 0, 1280, 800));
    ASSERT_EQ(screens[1]->geometry(), QRect(1280, 0, 1024, 768));
    VeskPreferences::setShouldShowTimerInMenubar(false);

    VeskPopoverWindow panel;
    panel.resize(400, 300);
    struct Case
    {
        const char* name;
        QRect anchor;
        QScreen* screen;
        QPoint expected;
    };
    const Case cases[] = {
        // The middle 15 left of the anchor's right edge, one point below it.
        {"top of the first screen", QRect(600, 0, 26, 24), nullptr, QPoint(411, 25)},
        // Reaches past the right edge even after 150 to the left: it ends on the edge.
        {"top right corner", QRect(1240, 8, 30, 26), nullptr, QPoint(880, 35)},
        // A tray at the bottom: the panel's bottom one point above the anchor.
        {"bottom of the first screen", QRect(600, 776, 26, 24), nullptr, QPoint(411, 475)},
        {"its own screen given", QRect(600, 0, 26, 24), screens[0], QPoint(411, 25)},
        // The same distance from the second screen's right edge, under its top.
        {"second screen given", QRect(600, 0, 26, 24), screens[1], QPoint(1435, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto anchor = anchorWindow(c.anchor);
        panel.anchorToView(anchor.get(), c.screen);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        EXPECT_TRUE(QTest::qWaitFor([&] { return serverPosition(panel) == c.expected; }, 3000))
            << "on the server at " << serverPosition(panel).x() << "," << serverPosition(panel).y();
        EXPECT_EQ(desktopOf(panel), AllDesktops::AllDesktopsNumber);
        panel.hideWindow();
    }
}
