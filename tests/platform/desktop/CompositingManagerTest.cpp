#include "platform/desktop/CompositingManager.h"

#include "support/TestEnvironment.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

// A compositing manager is whoever owns the screen's _NET_WM_CM_S0 selection:
// the test takes and gives up that selection as one would.
TEST(CompositingManagerTest, RunsWhileTheScreenSelectionHasAnOwner)
{
    XvfbDisplay display;
    ASSERT_TRUE(display.isRunning()) << "Xvfb did not start";
    EXPECT_FALSE(CompositingManager::isRunning(display.name())) << "a bare X server composites nothing";

    const xcb_window_t owner = xcb_generate_id(display.connection());
    xcb_create_window(display.connection(), XCB_COPY_FROM_PARENT, owner, display.root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(display.connection(), owner, display.atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
    display.sync();
    EXPECT_TRUE(CompositingManager::isRunning(display.name()));

    // A manager that quits takes its window, and so its ownership, with it.
    display.destroy(owner);
    EXPECT_FALSE(CompositingManager::isRunning(display.name()));

    EXPECT_FALSE(CompositingManager::isRunning(":4095")) << "no display";
}
