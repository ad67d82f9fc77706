/*
 * Puts windows with known places, names and owners on a private X server and compares them with
 * what WindowList reads back over a connection of its own. The fixture's display creates the
 * windows, and the list is then asked by display name, so requests must have reached the server
 * first. Stacking comes from the order of mapping, or from the window manager's property where one
 * is set. Lookups by point use the same front-to-back order, and a display that cannot be reached
 * gives empty answers.
 */
#include "platform/desktop/WindowList.h"

#include "support/TestEnvironment.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

namespace {

class WindowListTest : public KivraTest
{
protected:
    // A failed assertion here keeps the test body from running, so the tests can use the
    // connection without checking it again.
    void SetUp() override
    {
        KivraTest::SetUp();
        ASSERT_TRUE(display.isRunning()) << "Xvfb did not start";
    }

    // Started with the fixture, before SetUp() runs, and new for each test, so no windows or root
    // properties carry over.
    XvfbDisplay display;
};

} // namespace

TEST_F(WindowListTest, ListsViewableWindowsFrontToBackWithTheirDetails)
{
    // The class property holds two strings, each ended by a zero byte: 6 + 1 + 6 + 1 = 14. The
    // length is given because the first zero would otherwise cut the text short. The owner's name
    // is expected from the second string.
    const auto back = display.createWindow({0, 0, 400, 300}, 0xff0000, QStringLiteral("Back – Dokument"),
                                           4242, QByteArray("editor\0Editor\0", 14));
    const auto front = display.createWindow({200, 100, 300, 200}, 0x00ff00, QStringLiteral("Front"));
    const auto nameless = display.createWindow({600, 500, 50, 50}, 0x0000ff);
    // Created directly and never mapped, so it exists on the server without being viewable.
    const auto hidden = xcb_generate_id(display.connection());
    const uint32_t colour[] = {0xffffff};
    xcb_create_window(display.connection(), XCB_COPY_FROM_PARENT, hidden, display.root(), 10, 10, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, colour);
    // Mapped last, it would head the list and cover all the others if its type were not looked at.
    const auto desktop = display.createWindow({0, 0, 1024, 768}, 0x333333, QStringLiteral("Desktop"));
    display.setAtomListProperty(desktop, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM,
                                {display.atom("_NET_WM_WINDOW_TYPE_DESKTOP")});
    display.sync();

    WindowList list(display.name());
    ASSERT_TRUE(list.isConnected());
    const QList<WindowList::Window> windows = list.onScreenWindows();
    QList<quint32> ids;
    for (const auto& window : windows)
        ids.append(window.id);
    // Newest mapped is on top; the unmapped and the desktop window are left out.
    EXPECT_EQ(ids, (QList<quint32>{nameless, front, back}));

    EXPECT_EQ(windows[2].name, QStringLiteral("Back – Dokument"));
    EXPECT_TRUE(windows[2].hasName);
    EXPECT_EQ(windows[2].pid, 4242);
    EXPECT_EQ(windows[2].ownerName, QStringLiteral("Editor"));
    EXPECT_EQ(windows[2].bounds, QRect(0, 0, 400, 300));
    EXPECT_EQ(windows[2].layer, WindowList::NormalLayer);
    // Without a title and process property the window is still listed, with hasName false and a
    // pid of 0.
    EXPECT_FALSE(windows[0].hasName);
    EXPECT_TRUE(windows[0].name.isEmpty());
    EXPECT_EQ(windows[0].pid, 0);
}

TEST_F(WindowListTest, WindowUnderAPointIsTheFrontmostHoldingIt)
{
    display.createWindow({0, 0, 400, 300}, 0xff0000, QStringLiteral("Back"));
    const auto front = display.createWindow({200, 100, 300, 200}, 0x00ff00, QStringLiteral("Front"));
    WindowList list(display.name());

    // The front window covers x 200 to 499 and y 100 to 299, the back one x 0 to 399 and y 0 to
    // 299. Right and bottom edges are exclusive, hence the pair of points around (499, 299).
    const struct
    {
        QPoint point;
        QString title;
    } cases[] = {
        {{10, 10}, QStringLiteral("Back")},    // only the back window
        {{250, 150}, QStringLiteral("Front")}, // both: the front one wins
        {{499, 299}, QStringLiteral("Front")}, // last pixel of the front window
        {{500, 300}, QString()},               // just outside both
        {{900, 700}, QString()},               // bare root
    };
    for (const auto& c : cases)
        EXPECT_EQ(list.titleAt(c.point), c.title) << c.point.x() << "," << c.point.y();

    display.destroy(front);
    EXPECT_EQ(list.titleAt({250, 150}), QStringLiteral("Back")) << "the list is read afresh";
}

TEST_F(WindowListTest, FollowsTheWindowManagersStackingListWithFramedWindows)
{
    // A reparenting window manager puts each client inside a frame; the
    // stacking list names the clients, bottom to top.
    const auto frameA = display.createWindow({100, 100, 320, 240}, 0x202020);
    // The position is relative to the frame, so the client lies at 100 + 4, 100 + 20 on the
    // screen.
    const auto clientA =
        display.createWindow({4, 20, 312, 216}, 0xff0000, QStringLiteral("Client A"), 0, {}, frameA);
    const auto frameB = display.createWindow({150, 150, 320, 240}, 0x202020);
    const auto clientB =
        display.createWindow({4, 20, 312, 216}, 0x00ff00, QStringLiteral("Client B"), 0, {}, frameB);
    // The manager says A is on top even though B's frame was mapped later.
    display.setAtomListProperty(display.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW,
                                {clientB, clientA});

    WindowList list(display.name());
    const auto windows = list.onScreenWindows();
    // The frames themselves are not listed, only the two clients named by the property. The size
    // is asserted because the next lines index into the list.
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windows[0].id, clientA);
    EXPECT_EQ(windows[0].bounds, QRect(104, 120, 312, 216)) << "global position of a framed client";
    EXPECT_EQ(windows[1].id, clientB);
    EXPECT_EQ(list.titleAt({200, 200}), QStringLiteral("Client A"));

    // Hidden (minimised) clients are not on screen.
    display.setAtomListProperty(clientA, "_NET_WM_STATE", XCB_ATOM_ATOM,
                                {display.atom("_NET_WM_STATE_HIDDEN")});
    // Client A covers x 104 to 415 and y 120 to 335, client B x 154 to 465 and y 170 to 385. Both
    // hold the point, so hiding A uncovers B.
    EXPECT_EQ(list.titleAt({200, 200}), QStringLiteral("Client B"));
}

TEST(WindowListNoDisplayTest, WithoutADisplayTheListIsEmpty)
{
    WindowList list(":987654");
    EXPECT_FALSE(list.isConnected());
    EXPECT_TRUE(list.onScreenWindows().isEmpty());
    EXPECT_FALSE(list.windowAt({1, 1}).has_value());
}
