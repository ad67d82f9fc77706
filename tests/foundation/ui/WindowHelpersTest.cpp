// Sizing windows for their content, fixed sizes and filling, screens and
// toolbar lookup.

#include "foundation/ui/controls/LayoutConstraints.h"
#include "foundation/ui/windows/ScreenAdditions.h"
#include "foundation/ui/windows/ToolbarLookup.h"
#include "foundation/ui/windows/WindowAdditions.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

// Exercises the window, layout, screen and toolbar helpers on real widgets under the test
// platform. The sizing test measures the decorations first and derives its expected frames from
// them, so it holds whatever their size. Tests that depend on frame or layout geometry show the
// widget and wait for its exposure before measuring. The screen and toolbar tests also pin down
// what a failed lookup returns.
class WindowHelpersTest : public KivraTest
{
};

TEST_F(WindowHelpersTest, ResizeForContentSizeFitsTheAvailableAreaAndKeepsTheOrigin)
{
    // The window's decorations, and so its chrome C (decoration height + 40).
    QWidget probe;
    // The frame's size includes the decorations only once the window is shown, so the probe must
    // be exposed before it is measured.
    probe.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&probe));
    const QSize decoration = probe.frameGeometry().size() - probe.size();
    const int chrome = decoration.height() + 40;

    const QRect available(0, 0, 1000, 700);
    // With h the content height plus 26, this gives h = 700 - C, so h + C is exactly 700. The
    // height then becomes h + 2C = 700 + C, taller than the area itself; one more pixel of content
    // and it is cut to 700.
    const int fits = 700 - 26 - chrome; // content height whose h + C is exactly the available height
    // Content 300 x 200 gives a width of 300 + 26 = 326 and a height of 200 + 26 + 2C. A minimum
    // height replaces that result only when it is above h + C: 400 wins over 126 + C, while a
    // minimum of exactly 126 + C still gives 126 + 2C.
    const struct
    {
        QSize content;
        QSize minimum; // of the frame
        QSize expected;
    } cases[] = {
        {{300, 200}, {0, 0}, {326, 226 + 2 * chrome}},
        {{300, 2000}, {0, 0}, {326, 700}},          // taller than the area: exactly its height
        {{300, fits}, {0, 0}, {326, 700 + chrome}}, // h + C still fits: h + 2C
        {{300, fits + 1}, {0, 0}, {326, 700}},      // one more does not
        {{300, 100}, {500, 400}, {500, 400}},       // minimum height above h + C, minimum width
        {{300, 100}, {100, 126 + chrome}, {326, 126 + 2 * chrome}}, // minimum height not above h + C
        {{2000, 100}, {0, 0}, {1000, 126 + 2 * chrome}},            // wider than the area: exactly its width
    };
    for (const auto& c : cases) {
        QWidget window;
        // The table's minimum is for the frame but setMinimumSize() excludes decorations, so they
        // are subtracted; a minimum of 0 could then go negative and is raised back to 0.
        window.setMinimumSize((c.minimum - decoration).expandedTo(QSize(0, 0)));
        window.setGeometry(QRect(QPoint(50, 60), QSize(600, 300)));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Read after exposure, because the platform may have placed the frame elsewhere than the
        // geometry asked for.
        const QPoint origin = window.frameGeometry().topLeft();
        WindowAdditions::resizeForContentSize(&window, c.content, available);
        EXPECT_EQ(window.frameGeometry().size(), c.expected)
            << c.content.width() << "x" << c.content.height();
        EXPECT_EQ(window.frameGeometry().topLeft(), origin);
    }

    // The primary screen's available area is the default.
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    WindowAdditions::resizeForContentSize(&window, QSize(100, 100000));
    EXPECT_EQ(window.frameGeometry().height(),
              QGuiApplication::primaryScreen()->availableGeometry().height());
    EXPECT_EQ(WindowAdditions::titleTextField(&window), nullptr);
}

TEST_F(WindowHelpersTest, FilledViewFollowsItsSuperviewBelowTheOffset)
{
    QWidget superview;
    QWidget view;
    LayoutConstraints::setFilledConstraintForSuperview(&view, &superview, 30);
    EXPECT_EQ(view.parentWidget(), &superview);
    superview.resize(400, 300);
    superview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&superview));
    EXPECT_EQ(view.geometry(), QRect(0, 30, 400, 270));
    superview.resize(500, 200);
    // The height is 200 - 30 = 170. The wait allows the view to follow the resize after resize()
    // has returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.geometry() == QRect(0, 30, 500, 170); }, 10000));

    QWidget fixed;
    EXPECT_EQ(LayoutConstraints::setHeightConstraint(&fixed, 44), 44);
    LayoutConstraints::setWidthConstraint(&fixed, 120);
    // Each constraint sets the minimum and maximum of its own dimension, so the later width call
    // must leave the height of 44 alone.
    EXPECT_EQ(fixed.minimumSize(), QSize(120, 44));
    EXPECT_EQ(fixed.maximumSize(), QSize(120, 44));
}

TEST_F(WindowHelpersTest, ScreensAreFoundByTheirNumberAndConvertPoints)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const quint32 id = ScreenAdditions::displayID(screen);
    // 0 stands for no screen: it is the number of a null screen and finds none.
    EXPECT_NE(id, 0u);
    EXPECT_EQ(ScreenAdditions::displayID(screen), id); // stable
    EXPECT_EQ(ScreenAdditions::screenWithDisplayID(id), screen);
    EXPECT_EQ(ScreenAdditions::screenWithDisplayID(id + 1), nullptr);
    EXPECT_EQ(ScreenAdditions::screenWithDisplayID(0), nullptr);
    EXPECT_EQ(ScreenAdditions::displayID(nullptr), 0u);

    // The offscreen screen reports no model.
    ASSERT_TRUE(screen->model().isEmpty());
    EXPECT_EQ(ScreenAdditions::displayProductName(screen), "Unknown");
    EXPECT_EQ(ScreenAdditions::displayProductName(nullptr), "Unknown");

    const QPointF origin = screen->geometry().topLeft();
    const QPointF local(12.5, 40);
    const QPointF global = ScreenAdditions::convertLocalScreenPointToGlobal(screen, local);
    EXPECT_EQ(global, local + origin);
    EXPECT_EQ(ScreenAdditions::convertGlobalScreenPointToLocal(screen, global), local);
}

TEST_F(WindowHelpersTest, ToolbarItemsAreFoundByNameOrData)
{
    QToolBar toolbar;
    QAction* share = toolbar.addAction("Share");
    share->setObjectName("share");
    QAction* record = toolbar.addAction("Record");
    record->setData("record");
    QAction* secondShare = toolbar.addAction("Share again");
    // Shares its object name with the first action, so the lookup must return the earlier one.
    secondShare->setObjectName("share");

    EXPECT_EQ(ToolbarLookup::toolbarItemWithItemIdentifier(&toolbar, "share"), share);
    EXPECT_EQ(ToolbarLookup::toolbarItemWithItemIdentifier(&toolbar, "record"), record);
    // "Record" is only the action's visible text, which the lookup ignores; its data is "record",
    // and case counts.
    EXPECT_EQ(ToolbarLookup::toolbarItemWithItemIdentifier(&toolbar, "Record"), nullptr);
    EXPECT_EQ(ToolbarLookup::toolbarItemWithItemIdentifier(&toolbar, ""), nullptr);
    EXPECT_EQ(ToolbarLookup::toolbarItemWithItemIdentifier(nullptr, "share"), nullptr);
}
