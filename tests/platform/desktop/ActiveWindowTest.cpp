// The active window under a real window manager (openbox on a private Xvfb),
// the message that asks for a window as the window manager sees it, and
// what happens without a window manager.

#include "platform/desktop/ActiveWindow.h"

#include "support/TestEnvironment.h"
#include "support/XvfbDisplay.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>

namespace {

// True as soon as the condition is seen to hold. It is not asked again: the
// window manager may already have moved the focus on (to a window it has just
// mapped, say).
template <typename Predicate> bool waitUntil(Predicate done, int limitMs = 10000)
{
    return QTest::qWaitFor(done, limitMs);
}

class ActiveWindowTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        ASSERT_TRUE(display.isRunning()) << "Xvfb did not start";
    }
    void TearDown() override
    {
        if (windowManager.state() != QProcess::NotRunning) {
            windowManager.terminate();
            if (!windowManager.waitForFinished(3000))
                windowManager.kill();
            windowManager.waitForFinished(3000);
        }
        KivraTest::TearDown();
    }

    // Starts openbox and waits until it has announced itself.
    bool startWindowManager()
    {
        windowManager.setProcessEnvironment(display.environment());
        windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        // It announces itself early; the list of the windows it manages
        // comes once it has taken over the screen.
        return windowManager.waitForStarted(5000) &&
               waitUntil([&] { return ActiveWindow(display.name()).hasWindowManager() && hasClientList(); });
    }

    // Announces a window manager on the root as one would, without one running.
    xcb_window_t announceWindowManager(bool checkWindowNamesItself)
    {
        const xcb_window_t check = display.createWindow({-10, -10, 1, 1}, 0);
        display.setAtomListProperty(display.root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {check});
        if (checkWindowNamesItself)
            display.setAtomListProperty(check, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {check});
        return check;
    }

    bool hasClientList()
    {
        xcb_connection_t* connection = display.connection();
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, display.root(),
                                                    display.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 0),
                                   nullptr);
        const bool has = reply && reply->type == XCB_ATOM_WINDOW;
        std::free(reply);
        return has;
    }
    // Waits until the window manager manages the window. One mapped while it
    // was still starting may have been missed: it is asked to map it again.
    bool managed(xcb_window_t window)
    {
        for (int second = 0; second < 10; ++second) {
            if (waitUntil([&] { return clientList().contains(window); }, 1000))
                return true;
            xcb_map_window(display.connection(), window);
            display.sync();
        }
        return false;
    }
    // The windows the window manager manages (_NET_CLIENT_LIST).
    QList<quint32> clientList()
    {
        xcb_connection_t* connection = display.connection();
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, display.root(), display.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW,
                             0, 1024),
            nullptr);
        QList<quint32> windows;
        if (reply && reply->format == 32) {
            const auto* ids = static_cast<const quint32*>(xcb_get_property_value(reply));
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
                windows.append(ids[i]);
        }
        std::free(reply);
        return windows;
    }

    XvfbDisplay display;
    QProcess windowManager;
};

} // namespace

TEST_F(ActiveWindowTest, WithoutAWindowManagerNothingIsActiveAndNothingIsAsked)
{
    const xcb_window_t window = display.createWindow({10, 10, 100, 100}, 0xff0000, QStringLiteral("Editor"));
    // No window manager; one announced whose check window does not name
    // itself back; one announced whose check window has gone (it crashed).
    for (int setup = 0; setup < 3; ++setup) {
        SCOPED_TRACE(setup);
        if (setup == 1)
            announceWindowManager(false);
        if (setup == 2)
            display.destroy(announceWindowManager(true));
        display.setAtomListProperty(display.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {window});
        const ActiveWindow active(display.name());
        ASSERT_TRUE(active.isConnected());
        EXPECT_FALSE(active.hasWindowManager());
        EXPECT_EQ(active.current(), 0u) << "a value left behind is not trusted";
        QString why;
        EXPECT_FALSE(active.activate(window, &why));
        EXPECT_TRUE(why.contains(QStringLiteral("window manager"))) << why.toStdString();
    }

    const ActiveWindow nowhere(":4095");
    EXPECT_FALSE(nowhere.isConnected());
    EXPECT_EQ(nowhere.current(), 0u);
    EXPECT_FALSE(nowhere.activate(window));
}

TEST_F(ActiveWindowTest, TheRequestComesAsAPagerWithTheServersTime)
{
    announceWindowManager(true);
    const xcb_window_t window = display.createWindow({10, 10, 100, 100}, 0xff0000, QStringLiteral("Editor"));
    // Watch the root as a window manager would (it redirects; notices suffice here).
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(display.connection(), display.root(), XCB_CW_EVENT_MASK, &mask);
    // The server's time before the request, from a property change of ours.
    display.setAtomListProperty(display.root(), "KIVRA_TEST_TIME", XCB_ATOM_CARDINAL, {1});
    quint32 before = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(display.connection())) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
            before = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
        std::free(event);
    }
    ASSERT_NE(before, 0u);

    const ActiveWindow active(display.name());
    ASSERT_TRUE(active.hasWindowManager());
    ASSERT_TRUE(active.activate(window));

    std::optional<xcb_client_message_event_t> message;
    QElapsedTimer clock;
    clock.start();
    while (!message && clock.elapsed() < 5000) {
        xcb_generic_event_t* event = xcb_poll_for_event(display.connection());
        if (!event) {
            QThread::msleep(10);
            continue;
        }
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE)
            message = *reinterpret_cast<xcb_client_message_event_t*>(event);
        std::free(event);
    }
    ASSERT_TRUE(message) << "no request reached the root window";
    EXPECT_EQ(message->type, display.atom("_NET_ACTIVE_WINDOW"));
    EXPECT_EQ(message->window, window);
    EXPECT_EQ(message->format, 32);
    EXPECT_EQ(message->data.data32[0], 2u) << "source indication: a pager";
    EXPECT_GE(message->data.data32[1], before) << "the server's current time, not 0";
    EXPECT_LT(message->data.data32[1] - before, 5000u);

    // A window that has gone is not asked for.
    display.destroy(window);
    QString why;
    EXPECT_FALSE(active.activate(window, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("no longer exists"))) << why.toStdString();
}

TEST_F(ActiveWindowTest, OpenboxGivesTheActiveWindowAndActivatesTheOneAskedFor)
{
    ASSERT_TRUE(startWindowManager()) << "openbox did not start";
    const ActiveWindow active(display.name());
    const xcb_window_t first = display.createWindow({50, 50, 300, 200}, 0xff0000, QStringLiteral("First"));
    const xcb_window_t second =
        display.createWindow({400, 300, 300, 200}, 0x00ff00, QStringLiteral("Second"));
    ASSERT_TRUE(managed(first) && managed(second)) << "openbox manages both windows";

    for (const xcb_window_t window : {first, second, first}) {
        ASSERT_TRUE(active.activate(window));
        EXPECT_TRUE(waitUntil([&] { return active.current() == window; }))
            << "openbox activates the window asked for: 0x" << std::hex << window;
    }
}
