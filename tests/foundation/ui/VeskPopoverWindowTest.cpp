// The popover panel: close and minimise only hide it, and it tells the
// full-screen space support once each time it leaves the screen.
#include "foundation/ui/windows/VeskPopoverWindow.h"
#include "foundation/MainThreadMarks.h"
#include "foundation/ui/windows/FullScreenSpaceSupport.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Tests how a VeskPopoverWindow hides, comes back and reports leaving the screen. The fixture
// installs a recorder as the full-screen space support, and each report appends the window to the
// recorder's list, so tests check both the count and which window was named. Minimising may take
// effect after the call returns, so tests poll for the hidden state and let queued main-thread
// work run before the final count.
class RecordingSpaceSupport final : public FullScreenSpaceSupport
{
public:
    void windowDidHide(QWidget* window) override { hidden << window; }
    QList<QWidget*> hidden;
};

class VeskPopoverWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FullScreenSpaceSupport::install(support);
        panel.resize(300, 200);
    }
    // Runs before the fixture's members are destroyed, so a panel still shown at the end of a test
    // is destroyed with the recorder no longer installed.
    void TearDown() override { FullScreenSpaceSupport::install(nullptr); }

    std::shared_ptr<RecordingSpaceSupport> support = std::make_shared<RecordingSpaceSupport>();
    VeskPopoverWindow panel;
};
} // namespace

TEST_F(VeskPopoverWindowTest, IsAFramelessToolWindowAboveTheOthers)
{
    const Qt::WindowFlags flags = panel.windowFlags();
    // The window type is a multi-bit value, so it is masked and compared whole: Qt::SplashScreen,
    // for one, contains all the bits of Qt::Tool and would pass a plain flag test.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST_F(VeskPopoverWindowTest, CloseAndMinimiseHideItAndItShowsAgainWithItsContents)
{
    auto* label = new QLabel(QStringLiteral("contents"), &panel);
    for (const auto& [name, command] : std::initializer_list<std::pair<const char*, std::function<void()>>>{
             {"close", [&] { EXPECT_FALSE(panel.close()); }},
             {"minimise", [&] { panel.showMinimized(); }},
         }) {
        SCOPED_TRACE(name);
        panel.show();
        ASSERT_TRUE(panel.isVisible());
        command();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.isVisible(); }, 2000));
        // A minimised state left behind would make the next show() bring the panel back minimised.
        EXPECT_FALSE(panel.windowState().testFlag(Qt::WindowMinimized));
        panel.show();
        EXPECT_TRUE(panel.isVisible());
        EXPECT_EQ(panel.findChild<QLabel*>(), label);
        EXPECT_TRUE(label->isVisible());
        panel.hide();
    }
}

TEST_F(VeskPopoverWindowTest, TellsTheSpaceSupportOncePerOrderingOut)
{
    panel.show();
    panel.raise();
    EXPECT_TRUE(support->hidden.isEmpty()) << "showing tells nothing";

    panel.hideWindow();
    EXPECT_EQ(support->hidden, QList<QWidget*>{&panel});
    panel.hide();
    EXPECT_EQ(support->hidden.size(), 1) << "an already hidden panel does not leave the screen again";

    panel.show();
    panel.close();
    panel.show();
    panel.showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.isVisible(); }, 10000));
    // Lets a late second report arrive, so that the exact count below would catch it: one each for
    // hideWindow(), close() and showMinimized().
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_EQ(support->hidden, (QList<QWidget*>{&panel, &panel, &panel}));
}

TEST_F(VeskPopoverWindowTest, DestroyingAShownPanelTellsTheSpaceSupport)
{
    QWidget* address = nullptr;
    {
        VeskPopoverWindow shown;
        // Kept only to compare with the recorded pointer; it is not dereferenced once the panel is
        // gone.
        address = &shown;
        shown.show();
    }
    EXPECT_EQ(support->hidden, QList<QWidget*>{address});
    {
        VeskPopoverWindow never;
    }
    EXPECT_EQ(support->hidden.size(), 1);
}

TEST_F(VeskPopoverWindowTest, LosingFocusLeavesItShownAndDrawnAsFocused)
{
    panel.show();
    QWidget other;
    other.show();
    other.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&other, 10000));
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.palette().color(QPalette::Inactive, QPalette::Window),
              panel.palette().color(QPalette::Active, QPalette::Window));
}
