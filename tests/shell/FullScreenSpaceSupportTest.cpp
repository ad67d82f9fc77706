#include "foundation/VeskPreferences.h"
#include "shell/KivraFullScreenSpaceSupport.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

// The offscreen platform has one screen; a list whose first entry is another
// screen makes it a "secondary" screen, whose space the probe decides.
class FullScreenSpaceSupportTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        VeskPreferences::registerDefaults();
        VeskPreferences::setShowIconInDock(true);
        screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        support.setScreens([] { return QList<QScreen*>{nullptr, QGuiApplication::primaryScreen()}; });
        support.setSpaceProbe([this](QScreen*) { return onActiveSpace; });
    }
    int logged(const char* word) const
    {
        int count = 0;
        for (const auto& line : log.startingWith(QStringLiteral("[FullScreenSpace] ")))
            count += line.message.contains(QString::fromUtf8(word)) ? 1 : 0;
        return count;
    }

    KivraFullScreenSpaceSupport support;
    QScreen* screen = nullptr;
    bool onActiveSpace = false;
    LogCapture log;
};

TEST_F(FullScreenSpaceSupportTest, WindowsOverAnotherFullScreenSpaceHideTheTaskbarEntryUntilTheLastIsHidden)
{
    QWidget first;
    QWidget second;
    support.windowWillShow(&first, screen);
    EXPECT_TRUE(support.isSuppressingDockIcon());
    support.windowWillShow(&second, screen);
    support.windowWillShow(&first, screen); // shown again while suppressed: no second line
    EXPECT_EQ(support.trackedWindowCount(), 2);
    EXPECT_EQ(logged("hiding"), 1);

    support.windowDidHide(&first);
    EXPECT_TRUE(support.isSuppressingDockIcon());
    support.windowDidHide(&first); // not tracked any more: nothing
    support.windowDidHide(&second);
    EXPECT_FALSE(support.isSuppressingDockIcon());
    EXPECT_EQ(logged("restoring"), 1);
}

TEST_F(FullScreenSpaceSupportTest, NothingIsTrackedOnTheFirstScreenOnTheActiveSpaceOrWithTheTaskbarEntryOff)
{
    QWidget window;
    // The first screen of the list never suppresses, whatever the probe says.
    support.setScreens([] { return QGuiApplication::screens(); });
    support.windowWillShow(&window, nullptr); // the window's own screen
    EXPECT_FALSE(support.isSuppressingDockIcon());

    // Another screen showing the active space.
    support.setScreens([] { return QList<QScreen*>{nullptr, QGuiApplication::primaryScreen()}; });
    onActiveSpace = true;
    support.windowWillShow(&window, screen);
    EXPECT_FALSE(support.isSuppressingDockIcon());

    // With the taskbar entry switched off the process type never changes.
    onActiveSpace = false;
    VeskPreferences::setShowIconInDock(false);
    support.windowWillShow(&window, screen);
    EXPECT_FALSE(support.isSuppressingDockIcon());

    // The X11 probe: every screen shows the active space.
    VeskPreferences::setShowIconInDock(true);
    support.setSpaceProbe(&KivraFullScreenSpaceSupport::activeSpaceProbe);
    support.windowWillShow(&window, screen);
    EXPECT_FALSE(support.isSuppressingDockIcon());
    EXPECT_EQ(support.trackedWindowCount(), 0);
    EXPECT_EQ(logged(""), 0);
}

TEST_F(FullScreenSpaceSupportTest, ADestroyedTrackedWindowNoLongerHoldsTheEntryAway)
{
    auto window = std::make_unique<QWidget>();
    support.windowWillShow(window.get(), screen);
    ASSERT_TRUE(support.isSuppressingDockIcon());
    window.reset();
    support.updateProcessType();
    EXPECT_FALSE(support.isSuppressingDockIcon());
}
