/*
 * Drives the colour popover, its hex field, swatches and outline switch, and the single colour
 * boxes, through direct calls and simulated clicks. A choice is then read back from where it ends
 * up: the stored defaults, the picker button, the selected graphics and the notification centre.
 * Recent colours live in the user defaults and the colour panel is shared, so what one step stores
 * or opens decides what a later step in the same test sees. The fixture registers the graphics'
 * defaults and the text archive class before a test body runs.
 */
#include "annotate/CanvasHost.h"
#include "annotate/archive/ArchivedColor.h"
#include "annotate/canvas/AnnotationTool.h"
#include "annotate/controls/ColorBoxControl.h"
#include "annotate/controls/ColorPickerButton.h"
#include "annotate/controls/ColorViewController.h"
#include "annotate/controls/SharedPanels.h"
#include "annotate/graphics/Text.h"
#include "foundation/ui/style/KivraColors.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The list runs from oldest to newest, so last() is the latest choice, while the swatches show it
// in the opposite direction.
QStringList recentColors()
{
    return UserDefaults::standard().objectForKey(ColorViewController::RecentColorsKey).toStringList();
}

// Gives the string form in which the recent list stores colours; toRgb() first brings other colour
// specifications to RGB so that equal colours give equal strings.
QString text(const QColor& color)
{
    return KivraColors::stringRepresentation(color.toRgb());
}

class ColorControlsTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        Graphic::registerDefaults();
        Text::registerArchiveClass();
    }
};

} // namespace

// Each row is checked twice: through the static parser, then through the field and the button.
// Three digits are doubled one by one (a, b, c become aa, bb, cc), six are taken in pairs, and the
// "#" is optional. Four characters are therefore valid as "#abc" but not as "abcd".
TEST_F(ColorControlsTest, HexTextGivesAColourOrNothingAndAlwaysEmptiesTheField)
{
    const struct
    {
        QString typed;
        QColor expected;
    } cases[] = {
        {"abc", QColor(0xaa, 0xbb, 0xcc)},
        {"#abc", QColor(0xaa, 0xbb, 0xcc)},
        {"a1b2c3", QColor(0xa1, 0xb2, 0xc3)},
        {"#a1b2c3", QColor(0xa1, 0xb2, 0xc3)},
        {"a1b2c", QColor()},
        {"a1b2", QColor()},
        // Six characters are taken as digits after a "#": these are none, so black.
        {"#a1b2c", QColor(0, 0, 0)},
        {"ab", QColor()},
        {"abcd", QColor()},
        {"1234567", QColor()},
        {"", QColor()},
    };
    ColorPickerButton button;
    ColorViewController popover;
    popover.setColorPickerButton(&button);
    for (const auto& entry : cases) {
        // An invalid QColor also reads as black through rgb(), so validity is compared first;
        // otherwise the "#a1b2c" row, which expects a real black, could not be told from a
        // refusal.
        EXPECT_EQ(ColorViewController::colorFromHexText(entry.typed).isValid(), entry.expected.isValid())
            << entry.typed.toStdString();
        if (entry.expected.isValid()) {
            EXPECT_EQ(ColorViewController::colorFromHexText(entry.typed).rgb(), entry.expected.rgb())
                << entry.typed.toStdString();
        }

        // Magenta is the result of no row. Setting it again each time shows that refused text
        // leaves the button alone, and keeps the colour of the previous row from passing for this
        // one.
        button.setColor(Qt::magenta);
        popover.hexField()->setText(entry.typed);
        popover.hexColorChanged();
        EXPECT_TRUE(popover.hexField()->text().isEmpty()) << entry.typed.toStdString();
        EXPECT_EQ(button.color().rgb(),
                  entry.expected.isValid() ? entry.expected.rgb() : QColor(Qt::magenta).rgb())
            << entry.typed.toStdString();
    }

    // Typing past seven characters keeps the first seven.
    popover.show();
    popover.hexField()->setFocus();
    // Eight characters are typed and the final "d" is refused, which leaves room for just a "#"
    // and six digits.
    QTest::keyClicks(popover.hexField(), "#a1b2c3d");
    EXPECT_EQ(popover.hexField()->text(), "#a1b2c3");
}

// The steps build on each other: seven seeded entries, an eighth that fills the list, a ninth that
// pushes one out, and finally a list overwritten by hand.
TEST_F(ColorControlsTest, RecentColoursSeedFollowAndDropTheOldest)
{
    ColorViewController popover;
    const QList<QColor> defaults = ColorViewController::defaultSwatchColors();
    ASSERT_EQ(defaults.size(), 7);

    // First opening: the seven swatches seed the list, seventh oldest; the swatches stay.
    popover.show();
    // Built from index 6 down to 0 because the list starts with the oldest entry while swatch 0
    // stands for the newest.
    QStringList seeded;
    for (int i = 6; i >= 0; --i)
        seeded.append(text(defaults.at(i)));
    EXPECT_EQ(recentColors(), seeded);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(popover.swatches().at(i)->color().rgba(), defaults.at(i).rgba()) << i;
    popover.hide();

    // A colour already known leaves the list as it was.
    popover.changeColor(defaults.at(3));
    EXPECT_EQ(recentColors(), seeded);

    // The eighth entry fills the list; the ninth drops the oldest. The newest shows first.
    const QColor eighth = QColor::fromRgbF(0.1f, 0.2f, 0.3f);
    // Both new colours have to differ from the defaults and from each other, since a known colour
    // would not lengthen the list.
    const QColor ninth = QColor::fromRgbF(0.4f, 0.5f, 0.6f);
    popover.changeColor(eighth);
    EXPECT_EQ(recentColors().size(), 8);
    popover.changeColor(ninth);
    // mid(1) drops the oldest seeded entry, the seventh default; the remaining six and the two new
    // ones make eight again.
    QStringList expected = seeded.mid(1);
    expected << text(eighth) << text(ninth);
    EXPECT_EQ(recentColors(), expected);
    // No show() comes between the choice and this check, so changeColor() itself has to refresh
    // the swatches.
    EXPECT_EQ(text(popover.swatches().at(0)->color()), text(ninth));
    EXPECT_EQ(text(popover.swatches().at(1)->color()), text(eighth));

    // Entries that cannot be read keep their swatches' colours.
    const QColor before = popover.swatches().at(1)->color();
    // Read from the end, red belongs to swatch 0 and "0.5" to swatch 1. As "0.5" is no complete
    // colour, swatch 1 must keep what it showed before, rather than turn black or take the next
    // readable entry.
    UserDefaults::standard().setArray(ColorViewController::RecentColorsKey,
                                      {"not a colour", "0.5", text(Qt::red)});
    popover.show();
    EXPECT_EQ(popover.swatches().at(0)->color().rgb(), QColor(Qt::red).rgb());
    EXPECT_EQ(popover.swatches().at(1)->color(), before);
}

TEST_F(ColorControlsTest, AChoiceReachesTheSelectionTheDefaultsTheButtonAndTheListeners)
{
    CanvasHost host;
    Graphic* first = host.draw(int(AnnotationTool::rectangle), QPointF(100, 100), QPointF(200, 200));
    Graphic* second = host.draw(int(AnnotationTool::arrow), QPointF(300, 100), QPointF(400, 200));
    // Stays out of the selection, as the control that shows the choice touches selected graphics
    // only.
    Graphic* other = host.draw(int(AnnotationTool::line), QPointF(100, 300), QPointF(200, 350));
    ASSERT_TRUE(first && second && other);
    host.controller->setSelectionIndexes({host.indexOf(first), host.indexOf(second)});
    const QColor otherBefore = other->valueForKey(Graphic::colorKey).value<QColor>();

    QList<QColor> announced;
    // The observer writes to a local list by reference, so it is removed before that list goes out
    // of scope. Removing it ahead of the swatch click also limits the count to the first choice.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        ColorViewController::DefaultColorChangedNotification, [&announced](const Notification& notification) {
            announced.append(notification.userInfo.value(Graphic::colorKey).value<QColor>());
        });
    ColorPickerButton button;
    ColorViewController popover(&host.window);
    popover.setParentVindow(&host.window);
    popover.setColorPickerButton(&button);
    popover.show();
    const QColor chosen(0x12, 0x34, 0x56);
    popover.changeColor(chosen);
    NotificationCenter::defaultCenter().removeObserver(token);

    // Making a choice closes the popover, which is why it is shown again before the swatch click
    // below.
    EXPECT_FALSE(popover.isVisible());
    for (Graphic* graphic : {first, second})
        EXPECT_EQ(graphic->valueForKey(Graphic::colorKey).value<QColor>().rgb(), chosen.rgb());
    EXPECT_EQ(other->valueForKey(Graphic::colorKey).value<QColor>(), otherBefore);
    // The default holds an archived colour as bytes, not a string like the recent list; the
    // optional is empty when the bytes do not decode.
    const auto stored =
        ArchivedColor::unarchive(UserDefaults::standard().objectForKey("color").toByteArray());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->rgb(), chosen.rgb());
    // One choice gives one announcement, although two graphics changed.
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.first().rgb(), chosen.rgb());
    EXPECT_EQ(button.color().rgb(), chosen.rgb());
    EXPECT_EQ(recentColors().last(), text(chosen));

    // A swatch sends its own colour.
    popover.show();
    // Swatch 4 shows a colour the recent list already holds, so the click does not reorder the
    // swatches and the comparison after it still reads the clicked colour.
    QTest::mouseClick(popover.swatches().at(4), Qt::LeftButton);
    EXPECT_EQ(button.color().rgb(), popover.swatches().at(4)->color().rgb());
}

TEST_F(ColorControlsTest, TheOutlineSwitchShowsMixedSelectionsAndWritesBothTexts)
{
    CanvasHost host;
    // Builds a text and hands its ownership to the document by release(); the returned pointer
    // only refers to it. The current number of graphics is used as the index, which appends the
    // text.
    auto makeText = [&host](QPointF at, bool outline) {
        auto text = Graphic::createAtPoint<Text>(at, &host.window);
        text->setContents("Note");
        text->setSizeToMatchContents();
        text->setValueForKey(Graphic::hasOutlineKey, outline);
        Text* raw = text.get();
        host.document.insertGraphics({text.release()}, {int(host.graphics().size())});
        return raw;
    };
    Text* with = makeText(QPointF(100, 100), true);
    Text* without = makeText(QPointF(100, 300), false);
    ColorViewController popover(&host.window);
    popover.setParentVindow(&host.window);
    // Differs from the unchecked row before it, so the row with an empty selection can only pass
    // by reading this default.
    UserDefaults::standard().setInteger(Graphic::hasOutlineKey, 1);

    const struct
    {
        QList<int> selection;
        Qt::CheckState shown;
    } cases[] = {
        {{host.indexOf(with), host.indexOf(without)}, Qt::PartiallyChecked},
        {{host.indexOf(without)}, Qt::Unchecked},
        {{host.indexOf(with)}, Qt::Checked},
        {{}, Qt::Checked}, // the stored default
    };
    popover.show();
    // The popover stays open throughout, so the switch has to follow each change of selection
    // without being reopened.
    for (const auto& entry : cases) {
        host.controller->setSelectionIndexes(entry.selection);
        EXPECT_EQ(popover.outlineButton()->checkState(), entry.shown) << entry.selection.size();
    }

    host.controller->setSelectionIndexes({host.indexOf(with), host.indexOf(without)});
    // Sets the default apart from the checked state, so that a click that checks the box has to
    // write the default as well.
    UserDefaults::standard().setInteger(Graphic::hasOutlineKey, 0);
    popover.outlineButton()->click();
    // Either outcome of clicking a mixed switch is accepted; what counts is that it leaves the
    // mixed state and that both texts and the default agree with it.
    const int state = popover.outlineButton()->checkState() == Qt::Checked ? 1 : 0;
    EXPECT_NE(popover.outlineButton()->checkState(), Qt::PartiallyChecked);
    for (Text* text : {with, without})
        EXPECT_EQ(text->valueForKey(Graphic::hasOutlineKey).toBool(), bool(state));
    EXPECT_EQ(UserDefaults::standard().objectForKey(Graphic::hasOutlineKey).toInt(), state);

    // A change made elsewhere (an undo) moves the switch while the popover shows.
    with->setValueForKey(Graphic::hasOutlineKey, !state);
    // Only one text was flipped, directly on the graphic, so the two now differ and the switch has
    // to become mixed again.
    EXPECT_EQ(popover.outlineButton()->checkState(), Qt::PartiallyChecked);
    popover.hide();
}

// Compares a box that opens the shared panel, and reports once on closing, with a plain swatch
// that reports on the click itself.
TEST_F(ColorControlsTest, AColourPickedInTheColourPanelCountsOnlyWhenThePanelCloses)
{
    // A box given an invalid colour has none of its own to offer and opens the colour panel
    // instead.
    ColorBoxControl more(QColor(), nullptr);
    ASSERT_TRUE(more.opensColorPanelView());
    QList<QColor> chosen;
    QObject::connect(&more, &ColorBoxControl::triggered,
                     [&chosen](ColorBoxControl* sender) { chosen.append(sender->color()); });
    more.show();
    QTest::mouseClick(&more, Qt::LeftButton);
    // This accessor does not create the panel, so it is asked only after the click that should
    // have brought it into being.
    QColorDialog* panel = SharedPanels::colorPanelIfExists();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->isModal());
    panel->setCurrentColor(QColor(10, 200, 30));
    // A second colour before closing shows that the last one counts: (40, 50, 60) is reported and
    // (10, 200, 30) never is.
    panel->setCurrentColor(QColor(40, 50, 60));
    EXPECT_TRUE(chosen.isEmpty());
    // Dismissing the dialog counts as choosing too: reject() reports the current colour rather
    // than discarding it.
    panel->reject();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.first().rgb(), QColor(40, 50, 60).rgb());
    // Once closed the panel no longer speaks for the swatch.
    panel->setCurrentColor(Qt::red);
    // The panel is opened directly here, not by the box, so closing it must not add a second
    // entry.
    panel->show();
    panel->close();
    EXPECT_EQ(chosen.size(), 1);

    // A plain swatch chooses at once.
    ColorBoxControl plain(Qt::blue);
    QObject::connect(&plain, &ColorBoxControl::triggered,
                     [&chosen](ColorBoxControl* sender) { chosen.append(sender->color()); });
    plain.show();
    QTest::mouseClick(&plain, Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen.last(), QColor(Qt::blue));
}
