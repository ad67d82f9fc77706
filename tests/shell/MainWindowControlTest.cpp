/*
 * Posts the show and hide window notifications and checks that each ends as one call on the
 * installed main window, in posting order.
 */
#include "shell/MainWindowControl.h"
#include "platform/NotificationCenter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

class WindowDouble final : public MainWindowControl
{
public:
    void showWindow() override { calls << QStringLiteral("show"); }
    void hideWindow() override { calls << QStringLiteral("hide"); }
    QStringList calls;
};

// The scripting commands post these two; they reach whichever main window is installed.
TEST(MainWindowControlTest, TheShowAndHideNotificationsReachTheInstalledWindow)
{
    auto window = std::make_shared<WindowDouble>();
    MainWindowControl::install(window);
    MainWindowControl::observeWindowNotifications();
    MainWindowControl::observeWindowNotifications(); // once, however often asked
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.post(QStringLiteral("VeskWindowControllerShowWindowNotification"));
    center.post(QStringLiteral("VeskWindowControllerHideWindowNotification"));
    // Empties the process-wide slot so later tests do not meet this double; the local shared_ptr
    // keeps it alive, so its recorded calls can still be read below.
    MainWindowControl::install(nullptr);
    EXPECT_EQ(window->calls, (QStringList{QStringLiteral("show"), QStringLiteral("hide")}));
}

} // namespace
