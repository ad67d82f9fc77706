// One tile of the actions toolbar: its label, its tooltip announcements, its
// dimmed look, and clicks on the label reaching the button.

#include "ActionView.h"
#include "ClickThroughTextField.h"
#include "NotificationCenter.h"
#include "Shortcut.h"
#include "ToolbarTestSupport.h"
#include "VeskHoverButton.h"
#include "WidgetAlpha.h"
#include "Zovodazarize.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class TileTest : public ToolbarFixture
{
protected:
    void SetUp() override
    {
        ToolbarFixture::SetUp();
        token = NotificationCenter::defaultCenter().addObserver(
            ActionNotifications::PrimaryTooltipUpdate, [this](const Notification& n) { tips << n.userInfo; });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(token);
        ToolbarFixture::TearDown();
    }
    static std::unique_ptr<ActionView> tileFor(qint64 id)
    {
        auto tile = std::make_unique<ActionView>();
        tile->setAction(Action::withId(id));
        tile->configure();
        return tile;
    }

    NotificationCenter::Token token = 0;
    QList<QVariantMap> tips;
};

TEST_F(TileTest, LabelIsTheTitleElseTheName)
{
    const struct
    {
        qint64 id;
        const char* label;
    } cases[] = {{9, "Camera Only"}, {6, "Upload"}, {12, "Previous Area"}, {1, "Record"}};
    for (const auto& c : cases)
        EXPECT_EQ(tileFor(c.id)->title()->text(), QString::fromUtf8(c.label));
    ActionView more;
    more.setAction(Action::moreEntry());
    more.configure();
    EXPECT_EQ(more.title()->text(), "More");
    ActionView empty;
    empty.configure();
    EXPECT_EQ(empty.title()->text(), QString()) << "nothing without an action";
}

TEST_F(TileTest, HoverAnnouncesNameAndShortcutAndLeavingClearsIt)
{
    UserDefaults::standard().setData(QStringLiteral("recordScreenShortcut"),
                                     Shortcut(0x17, Shortcut::Shift | Shortcut::Command).toData());
    auto tile = tileFor(1);
    tile->mouseEntered();
    ASSERT_EQ(tips.size(), 1);
    EXPECT_EQ(tips[0].value("tooltip").toString(), "Record (Super+Shift+5)");
    EXPECT_EQ(tile->backgroundColor(), Zovodazarize::actionViewBackgroundHover());

    UserDefaults::standard().setData(QStringLiteral("recordScreenShortcut"), QByteArray());
    tile->mouseEntered();
    EXPECT_EQ(tips[1].value("tooltip").toString(), "Record");

    tile->mouseExited();
    EXPECT_EQ(tips[2].value("tooltip").toString(), QString());
    EXPECT_EQ(tips[2].value("tag").toString(), QString());
    EXPECT_EQ(tile->backgroundColor(), Zovodazarize::actionViewBackground());

    // A disabled tile still announces itself and shows the hover look.
    tile->setTileEnabled(false);
    tile->mouseEntered();
    EXPECT_EQ(tips.size(), 4);
    EXPECT_EQ(tile->backgroundColor(), Zovodazarize::actionViewBackgroundHover());

    // Leaving posts even without an action; entering does not.
    ActionView bare;
    bare.mouseEntered();
    bare.mouseExited();
    EXPECT_EQ(tips.size(), 5);
}

TEST_F(TileTest, DisabledTileIsDimmedAndIgnoresClicks)
{
    auto tile = tileFor(2);
    QSignalSpy clicks(tile->actionButton(), &QAbstractButton::clicked);
    tile->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tile.get(), 10000));

    // The label lets the click through to the button below it.
    const QPoint onLabel = tile->title()->geometry().center();
    EXPECT_EQ(tile->childAt(onLabel), tile->actionButton());
    QTest::mouseClick(tile->actionButton(), Qt::LeftButton, {}, onLabel);
    EXPECT_EQ(clicks.size(), 1);

    tile->setTileEnabled(false);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(tile->title()), 0.5);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(tile->imageView()), 0.5);
    QTest::mouseClick(tile->actionButton(), Qt::LeftButton, {}, onLabel);
    EXPECT_EQ(clicks.size(), 1);

    tile->setTileEnabled(true);
    EXPECT_DOUBLE_EQ(WidgetAlpha::alpha(tile->title()), 1.0);
    EXPECT_TRUE(tile->actionButton()->isEnabled());
}

} // namespace
