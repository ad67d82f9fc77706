// One tile of the actions toolbar: its label, its tooltip announcements, its
// dimmed look, and clicks on the label reaching the button.

#include "foundation/Shortcut.h"
#include "foundation/ui/controls/VeskHoverButton.h"
#include "foundation/ui/style/WidgetAlpha.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "mainwindow/actions/ActionView.h"
#include "mainwindow/actions/ClickThroughTextField.h"
#include "mainwindow/actions/ToolbarTestSupport.h"
#include "platform/NotificationCenter.h"

#include <QFontInfo>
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

TEST_F(TileTest, EveryTitleFitsItsLabelAtTheDefaultAndALargerFont)
{
    // The 9-point default, and the same 9 points on a screen of 120 dots an
    // inch (a desktop set to larger text): every label a tile can carry, one
    // word wider than the tile or two lines, is drawn whole inside its label,
    // which lies inside the tile below the image.
    QFont larger = ActionView().title()->font();
    larger.setPixelSize(15);
    QList<std::optional<Action>> actions;
    for (const Action& action : Action::catalogue())
        actions << action;
    actions << Action::moreEntry();
    for (const std::optional<QFont>& font : {std::optional<QFont>(), std::optional<QFont>(larger)}) {
        for (const std::optional<Action>& action : actions) {
            SCOPED_TRACE((action->tileTitle() + (font ? " at 15 px" : " at 9 pt")).toStdString());
            ActionView tile;
            tile.setAction(action);
            if (font)
                tile.setTitleFont(*font);
            tile.configure();
            QLabel* label = tile.title();
            EXPECT_TRUE(tile.rect().contains(label->geometry()));
            EXPECT_GT(label->geometry().top(), tile.imageView()->geometry().bottom());

            const QRect box = label->contentsRect();
            const QRect needed = label->fontMetrics().boundingRect(
                box, int(label->alignment()) | Qt::TextWordWrap, label->text());
            EXPECT_TRUE(box.contains(needed)) << "needs " << needed.width() << "x" << needed.height()
                                              << " of " << box.width() << "x" << box.height();
            EXPECT_GE(QFontInfo(label->font()).pixelSize(), ActionView::SmallestTitlePixels);

            // As drawn: ink inside the label, none on its left, right or bottom
            // edge (where a cut title would end).
            QImage image(tile.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            tile.render(&image);
            const QColor fill = image.pixelColor(0, ActionView::TileHeight / 2); // the tile's face
            const auto ink = [&](int x, int y) {
                const QColor c = image.pixelColor(x, y);
                return std::abs(c.lightness() - fill.lightness()) > 60;
            };
            const QRect drawn = label->geometry();
            int inkPixels = 0;
            for (int y = drawn.top(); y <= drawn.bottom(); ++y) {
                for (int x = drawn.left(); x <= drawn.right(); ++x)
                    inkPixels += ink(x, y) ? 1 : 0;
                EXPECT_FALSE(ink(drawn.left(), y)) << "cut at the left, row " << y;
                EXPECT_FALSE(ink(drawn.right(), y)) << "cut at the right, row " << y;
            }
            for (int x = drawn.left(); x <= drawn.right(); ++x)
                EXPECT_FALSE(ink(x, drawn.bottom())) << "cut at the bottom, column " << x;
            EXPECT_GE(inkPixels, 20) << "the title is drawn";
        }
    }
}

} // namespace
