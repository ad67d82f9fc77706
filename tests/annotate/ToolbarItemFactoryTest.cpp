/*
 * Checks the toolbar items that DropDetailActionItem's static functions build. A table test runs
 * them through the same checks of texts, priority, view class and size, and puts every item into a
 * real QToolBar. The second test looks at details of the view widgets, and the third clicks both
 * halves of the copy link button. The functions return raw pointers, which the tests take over in
 * a unique_ptr, so an item lasts to the end of the scope or loop pass that made it.
 */
#include "annotate/controls/ColorPickerButton.h"
#include "annotate/controls/DropDetailActionItem.h"
#include "annotate/controls/DropDetailToolbarItem.h"
#include "annotate/controls/EmojiButton.h"
#include "annotate/controls/ResizeToolbarControl.h"
#include "annotate/controls/ToolSizeSlider.h"
#include "foundation/ui/controls/VSKDropdownButton.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

class FactoryTest : public KivraTest
{
};

} // namespace

TEST_F(FactoryTest, EveryItemCarriesItsIdentifierTextsPriorityAndView)
{
    QSpinBox target;
    // One row per factory function. The fields after make are the expected values, and a row with
    // {} for viewSize leaves the size unchecked, as for the separator, whose height is compared
    // with its view's in the next test.
    const struct
    {
        std::function<DropDetailToolbarItem*()> make;
        QString identifier, label, tooltip, palette;
        int priority;
        const char* viewClass;
        QSize viewSize;
    } cases[] = {
        {[] { return DropDetailActionItem::shareItem(); },
         "Share",
         "Share",
         "Share",
         "Share",
         0,
         "QPushButton",
         {45, 30}},
        {[] { return DropDetailActionItem::moreItem(); },
         "More",
         "More",
         "More",
         "More",
         0,
         "QPushButton",
         {45, 30}},
        {[] { return DropDetailActionItem::addToCollectionButtonItem(); },
         "Add to Collections",
         "Add to Collections",
         "Add this item to a Collection in Kivra",
         "Add to Collection",
         2000,
         "MouseDownButton",
         {135, 30}},
        {[&target] {
             // SLOT() strings are looked up by name at run time, so a misspelt slot would still
             // compile; the clicks in the last test show that both reach the target.
             return DropDetailActionItem::copyLinkItemWithSelectors(SLOT(stepUp()), SLOT(stepDown()),
                                                                    &target);
         },
         "Copy Dropdown",
         "Copy Dropdown",
         "Copy Dropdown",
         "Copy Dropdown",
         0,
         "VSKDropdownButton",
         {}},
        {[] { return DropDetailActionItem::capAndDoButtonItem(); },
         "Do",
         "Send to Integration",
         "Send to Integration",
         "Send to Integration",
         2000,
         "MouseDownButton",
         {125, 30}},
        {[] { return DropDetailActionItem::saveButtonItem(); },
         "Save",
         "Save",
         "Upload and Copy Link (Ctrl+S)",
         "Save",
         2000,
         "MouseDownButton",
         {65, 30}},
        {[] { return DropDetailActionItem::downloadButtonItem(); },
         "Download",
         "Download",
         "Download File (Ctrl+D)",
         "Download",
         2000,
         "MouseDownButton",
         {85, 30}},
        {[] { return DropDetailActionItem::resizeToolItem(); },
         "Resize",
         "Resize Image",
         "Resize Image",
         "Resize Image",
         0,
         "ResizeToolbarControl",
         {80, 30}},
        {[] { return DropDetailActionItem::smallSpaceItem(); },
         "Small Space",
         "",
         "",
         "",
         2000,
         "QWidget",
         {}},
        {[] { return DropDetailActionItem::separatorItem(); }, "Separator", "", "", "", 2000, "QLabel", {}},
        {[] { return DropDetailActionItem::colorPickerItem(); },
         "Color Picker",
         "Color",
         "Color",
         "Color",
         0,
         "ColorPickerButton",
         {20, 20}},
        {[] { return DropDetailActionItem::sizeToolItem(); },
         "Size Tool",
         "Tool Size",
         "Tool Size",
         "Tool Size",
         0,
         "ToolSizeSlider",
         {43, 18}},
        {[] { return DropDetailActionItem::emojiItem(); },
         "Emoji Tool",
         "Emoji",
         "Emoji",
         "Emoji",
         0,
         "EmojiButton",
         {44, 32}},
    };
    QToolBar toolbar;
    for (const auto& entry : cases) {
        std::unique_ptr<DropDetailToolbarItem> item(entry.make());
        const std::string name = entry.identifier.toStdString();
        ASSERT_TRUE(item) << name;
        EXPECT_EQ(item->itemIdentifier(), entry.identifier) << name;
        EXPECT_EQ(item->label(), entry.label) << name;
        // Empty texts on both sides become a null QString first, so the spacer and separator rows
        // match whether the item answers with a null or an empty tooltip.
        EXPECT_EQ(item->toolTip().isEmpty() ? QString() : item->toolTip(),
                  entry.tooltip.isEmpty() ? QString() : entry.tooltip)
            << name;
        EXPECT_EQ(item->paletteLabel(), entry.palette) << name;
        EXPECT_EQ(item->visibilityPriority(), entry.priority) << name;
        ASSERT_NE(item->view(), nullptr) << name;
        EXPECT_STREQ(item->view()->metaObject()->className(), entry.viewClass) << name;
        // A QSize made from {} is -1 by -1 and counts as empty, so the three rows without a size
        // skip this check.
        if (!entry.viewSize.isEmpty()) {
            EXPECT_EQ(item->view()->size(), entry.viewSize) << name;
        }
        // A toolbar shows the view itself.
        toolbar.addAction(item.get());
        // Had the toolbar made a button of its own for the action, the pointers would differ.
        EXPECT_EQ(toolbar.widgetForAction(item.get()), item->view()) << name;
        // Taken out again before the unique_ptr deletes the item at the end of this pass.
        toolbar.removeAction(item.get());
    }
}

TEST_F(FactoryTest, TheSmallerItemsKeepTheirOwnShapes)
{
    std::unique_ptr<DropDetailToolbarItem> space(DropDetailActionItem::smallSpaceItem());
    EXPECT_EQ(space->minSize(), QSize(1, 28));
    // One pixel at least but expanding: the spacer takes up spare width and gives it back when the
    // bar gets narrow.
    EXPECT_EQ(space->view()->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

    std::unique_ptr<DropDetailToolbarItem> separator(DropDetailActionItem::separatorItem());
    EXPECT_EQ(separator->minSize().width(), 14);
    EXPECT_EQ(separator->minSize().height(), separator->view()->height());

    std::unique_ptr<DropDetailToolbarItem> colour(DropDetailActionItem::colorPickerItem());
    auto* button = qobject_cast<ColorPickerButton*>(colour->view());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->color(), QColor(Qt::white));
    EXPECT_EQ(button->objectName(), "colorButton");
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);

    std::unique_ptr<DropDetailToolbarItem> size(DropDetailActionItem::sizeToolItem());
    auto* slider = qobject_cast<ToolSizeSlider*>(size->view());
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 2);
    EXPECT_EQ(slider->value(), 1);
    EXPECT_EQ(slider->tickPosition(), QSlider::TicksBelow);
    EXPECT_EQ(slider->objectName(), "slider");
    EXPECT_FALSE(slider->knobImage().isNull());
    EXPECT_FALSE(slider->backgroundImage().isNull());

    std::unique_ptr<DropDetailToolbarItem> resize(DropDetailActionItem::resizeToolItem());
    EXPECT_EQ(resize->view()->objectName(), "resizeControl");

    // Text buttons act when the mouse goes down; the header button is one of them.
    std::unique_ptr<QPushButton> header(
        DropDetailActionItem::headerButtonWithTitle("Drops", QRect(40, 50, 90, 24)));
    // Only the size of the rectangle is used: asked for at (40, 50), the button still sits at (0,
    // 0).
    EXPECT_EQ(header->geometry(), QRect(0, 0, 90, 24));
    EXPECT_EQ(header->text(), "Drops");
    QSignalSpy clicked(header.get(), &QPushButton::clicked);
    header->show();
    QTest::mousePress(header.get(), Qt::LeftButton);
    // A plain QPushButton emits clicked on release. Here the count is already 1 after the press
    // and must stay 1 after the release, or one click would act twice.
    EXPECT_EQ(clicked.count(), 1);
    QTest::mouseRelease(header.get(), Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);

    // The item is a temporary that ends with this statement, so the menu is read after its maker
    // is gone and the unique_ptr is what frees it.
    std::unique_ptr<QMenu> menu(DropDetailActionItem().menuForDropdownButton(nullptr));
    EXPECT_EQ(menu->title(), "title");
    EXPECT_TRUE(menu->actions().isEmpty());
}

TEST_F(FactoryTest, TheCopyLinkItemSendsItsTwoActionsToTheTarget)
{
    // A spin box stands for the target: its two members move the value apart.
    QSpinBox target;
    // A spin box starts with a range of 0 to 99, which would stop stepDown at 0; the negative half
    // lets the arrow's calls be counted.
    target.setRange(-10, 10);
    std::unique_ptr<DropDetailToolbarItem> item(
        DropDetailActionItem::copyLinkItemWithSelectors(SLOT(stepUp()), SLOT(stepDown()), &target));
    auto* button = qobject_cast<VSKDropdownButton*>(item->view());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->title(), "Copy Link");
    button->show();
    QTest::mouseClick(button->mainButton(), Qt::LeftButton);
    EXPECT_EQ(target.value(), 1);
    // Two arrow clicks take the value from 1 through 0 to -1, so a click that called stepUp, or
    // was lost, would leave another number.
    QTest::mouseClick(button->arrowButton(), Qt::LeftButton);
    QTest::mouseClick(button->arrowButton(), Qt::LeftButton);
    EXPECT_EQ(target.value(), -1);
}
