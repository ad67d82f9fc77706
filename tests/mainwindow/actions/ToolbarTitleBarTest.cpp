// The main window's title bar: the toolbar's placement and the title bar
// buttons while onboarding shows.

#include "foundation/ui/controls/VeskTitleBarButton.h"
#include "foundation/ui/style/WidgetAlpha.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "mainwindow/actions/VeskActionsToolbarViewController.h"
#include "mainwindow/actions/VeskTitleBarView.h"
#include "support/TestEnvironment.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

// Checks the title bar's geometry and how it governs its buttons. The placement is a static
// calculation tested with plain numbers first, then on a real title bar. For the buttons, the
// title bar holds the onboarding state and a button attached to it follows that state, even when
// asked to enable itself.
class TitleBarTest : public KivraTest
{
};

TEST_F(TitleBarTest, ToolbarIsCentredWithHalvesRoundedAwayFromZero)
{
    struct Case
    {
        int titleBarWidth;
        int toolbarWidth;
        int x;
    };
    // Half the spare width, with .5 going away from zero: (380 - 301) / 2 = 39.5 gives 40, and
    // (200 - 301) / 2 = -50.5 gives -51, a toolbar that sticks out on both sides.
    const Case cases[] = {{380, 301, 40}, {381, 301, 40},  {379, 301, 39},
                          {301, 301, 0},  {200, 301, -51}, {400, 400, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.titleBarWidth);
        EXPECT_EQ(VeskTitleBarView::toolbarX(c.titleBarWidth, c.toolbarWidth), c.x);
    }

    VeskTitleBarView titleBar(QRect(0, 0, 400, 131));
    auto* toolbar = titleBar.actionsToolbarViewController();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->parentWidget(), &titleBar);
    EXPECT_EQ(toolbar->geometry(), QRect(0, 0, 400, 131));
    EXPECT_EQ(titleBar.textToolTip()->geometry(), QRect(0, 0, 100, 50));
    EXPECT_EQ(titleBar.textToolTip()->text(), QString());
    EXPECT_EQ(titleBar.textToolTip()->alignment(), Qt::AlignCenter);

    titleBar.showPanelButtons();
    EXPECT_TRUE(toolbar->arePanelButtonsVisible());
}

TEST_F(TitleBarTest, TitleBarButtonsStayDisabledAndDimmedWhileOnboardingShows)
{
    VeskTitleBarView titleBar(QRect(0, 0, 400, 131));
    // Owned by the title bar as its parent. The link that setTitleBarView makes is separate from
    // that.
    auto* button = new VeskTitleBarButton(&titleBar);
    button->setTitleBarView(&titleBar);
    button->setEnabled(true);
    EXPECT_TRUE(titleBar.canEnableButtons());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(button), 1.0);

    titleBar.setOnboardingShowing(true);
    EXPECT_FALSE(titleBar.canEnableButtons());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(button), Zovodazarize::disabledButtonAlpha());
    // A request to enable during onboarding is refused, and the dimmed look stays too.
    button->setEnabled(true);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(button), Zovodazarize::disabledButtonAlpha());

    titleBar.setOnboardingShowing(false);
    button->setEnabled(true);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(button), 1.0);
}

} // namespace
