/*
 * Checks the annotation tool picker: which tools each owner gets, what a selection sets off, and
 * how its colour, size and fade-out buttons work. A picker is configured first and then placed in
 * a parent, which fixes its segments. Selecting a segment translates its index into a tool, posts
 * a notification, records an analytics event and stores the index in the user defaults. The
 * popover tests follow choices from the buttons on to the selected graphic and the stored
 * defaults.
 */
#include "annotate/AnalyticsRecorder.h"
#include "annotate/CanvasHost.h"
#include "annotate/canvas/AnnotateWindowCore.h"
#include "annotate/canvas/AnnotationTool.h"
#include "annotate/controls/ColorBoxControl.h"
#include "annotate/controls/ColorPickerButton.h"
#include "annotate/controls/ColorViewController.h"
#include "annotate/controls/EmojiButton.h"
#include "annotate/controls/VSKAnnotationToolPicker.h"
#include "annotate/controls/VeskGraphicSizeViewController.h"
#include "annotate/graphics/Text.h"
#include "foundation/ui/cells/VSKSegmentedControlCell.h"
#include "foundation/ui/controls/VSKSegmentedControl.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The kinds of picker under test. They differ in their hidden tools, so the same segment index can
// stand for different tools.
enum class Mode
{
    Editor,
    Gif,
    Recording
};

// A picker set up the way its two owners make it, then placed (which builds
// its segments).
struct PlacedPicker
{
    QWidget host;
    // Created without a parent so that it can be configured first. Once placed it belongs to host,
    // which deletes it, so it must not be deleted here.
    VSKAnnotationToolPicker* picker = new VSKAnnotationToolPicker;

    explicit PlacedPicker(Mode mode)
    {
        if (mode == Mode::Gif)
            picker->setHideCropTool(true);
        if (mode == Mode::Recording) {
            picker->setIsVideoAnnotation(true);
            // Leaves tools 0 to 5, 12 and 16, which become segments 0 to 7.
            picker->hideTools({6, 7, 8, 9, 10, 11, 13, 14, 15});
        }
        picker->setParent(&host);
    }
};

// The latest notification and how many have come. The tools start at -1 because 0 is a real tool,
// so an untouched record can't pass for a posted one.
struct Posted
{
    int count = 0;
    QObject* object = nullptr;
    int oldTool = -1;
    int newTool = -1;
};

class ToolPickerTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        Graphic::registerDefaults();
        // Listens for the whole test and keeps only the last notification. The observer is not
        // tied to one picker, so a test that selects in several pickers sees all of their posts in
        // the same record.
        m_token = NotificationCenter::defaultCenter().addObserver(
            VSKAnnotationToolPicker::CurrentToolChangedNotification,
            [this](const Notification& notification) {
                ++posted.count;
                posted.object = notification.object.value<QObject*>();
                posted.oldTool = notification.userInfo.value(VSKAnnotationToolPicker::OldToolKey).toInt();
                posted.newTool = notification.userInfo.value(VSKAnnotationToolPicker::NewToolKey).toInt();
            });
    }
    void TearDown() override
    {
        // The callback writes into this fixture, so it has to be gone before the fixture is
        // destroyed.
        NotificationCenter::defaultCenter().removeObserver(m_token);
        KivraTest::TearDown();
    }
    static QVariant stored(const QString& key) { return UserDefaults::standard().objectForKey(key); }

    Posted posted;

private:
    NotificationCenter::Token m_token = 0;
};

} // namespace

TEST_F(ToolPickerTest, EachOwnerGetsItsToolsAndTooltips)
{
    // Tooltips are looked up by segment index and not by tool number. Without the crop tool, index
    // 7 of the GIF picker is tool 8, pixelate; on a recording, indexes 6 and 7 are tools 12 and
    // 16.
    const struct
    {
        Mode mode;
        QList<int> tools;
        QList<QPair<int, QString>> tooltips;
    } cases[] = {
        {Mode::Editor,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {{7, "Crop Tool (C)"}, {12, "Stroke Color"}, {11, AnnotationTools::tooltip(11)}}},
        {Mode::Gif, {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12}, {{7, "Pixelate Tool (B)"}}},
        {Mode::Recording, {0, 1, 2, 3, 4, 5, 12, 16}, {{6, "Stroke Color"}, {7, "Fades After"}}},
    };
    for (const auto& entry : cases) {
        PlacedPicker placed(entry.mode);
        VSKAnnotationToolPicker* picker = placed.picker;
        EXPECT_EQ(picker->annotationTools(), entry.tools) << int(entry.mode);
        // Stops the test on a mismatch, since the tooltip loop below indexes straight into the
        // segments.
        ASSERT_EQ(picker->segments().size(), entry.tools.size()) << int(entry.mode);
        for (const auto& [index, tooltip] : entry.tooltips)
            EXPECT_EQ(picker->segments().at(index)->toolTip(), tooltip) << int(entry.mode) << " " << index;
        // Set after placing: the list follows, the built segments do not.
        picker->hideTools(picker->hiddenTools() << 0);
        EXPECT_EQ(picker->annotationTools().size(), entry.tools.size() - 1);
        EXPECT_EQ(picker->segments().size(), entry.tools.size());
    }
}

TEST_F(ToolPickerTest, TheColourSegmentHostsTheColourAndSizeButtonsOrTheBareColourButton)
{
    PlacedPicker editor(Mode::Editor);
    QWidget* colourSegment = editor.picker->segments().at(12)->customView();
    ASSERT_NE(colourSegment, nullptr);
    // The width holds three buttons of 20 with gaps of 4 and margins of 6: 6 + 20 + 4 + 20 + 4 +
    // 20 + 6 = 80. The height is 6 + 20 + 6 = 32.
    EXPECT_EQ(colourSegment->size(), QSize(80, 32));
    const struct
    {
        QWidget* control;
        QRect frame;
    } children[] = {{editor.picker->colorPickerButton(), QRect(6, 6, 20, 20)},
                    {editor.picker->lineSizeButton(), QRect(30, 6, 20, 20)},
                    {editor.picker->textSizeButton(), QRect(54, 6, 20, 20)}};
    for (const auto& child : children) {
        EXPECT_EQ(child.control->parentWidget(), colourSegment) << child.control->objectName().toStdString();
        EXPECT_EQ(child.control->geometry(), child.frame) << child.control->objectName().toStdString();
    }
    EXPECT_EQ(editor.picker->lineSizeButton()->objectName(), "lineSize");
    EXPECT_EQ(editor.picker->textSizeButton()->toolTip(), "Text Size");
    EXPECT_EQ(editor.picker->colorPickerButton()->toolTip(), "Stroke Color");
    auto* emoji = qobject_cast<EmojiButton*>(editor.picker->segments().at(11)->customView());
    ASSERT_NE(emoji, nullptr);
    EXPECT_EQ(emoji->size(), QSize(35, 35));
    // Custom segments are not selected by a click.
    EXPECT_EQ(editor.picker->segments().at(12)->kind(), VSKSegmentedControlCell::Kind::Custom);

    // Half of the button's 20 points, which makes its face a circle. On a recording the button is
    // the whole segment and has a radius of 16.
    EXPECT_EQ(editor.picker->colorPickerButton()->faceCornerRadius(), 10);

    PlacedPicker recording(Mode::Recording);
    EXPECT_EQ(recording.picker->segments().at(6)->customView(), recording.picker->colorPickerButton());
    EXPECT_EQ(recording.picker->colorPickerButton()->faceCornerRadius(), 16);
    EXPECT_EQ(recording.picker->segments().at(7)->customView(), recording.picker->fadeOutTimerButton());
}

TEST_F(ToolPickerTest, SelectingASegmentAnnouncesTheToolAndStoresTheSegmentIndex)
{
    // In place before the first selection, so that its events are recorded from the start.
    AnalyticsRecorder analytics;
    PlacedPicker gif(Mode::Gif);
    VSKAnnotationToolPicker* picker = gif.picker;
    EXPECT_EQ(picker->selectedIndex(), -1);

    // The segment index, not the tool: 7 in a GIF's picker is pixelate.
    picker->setCurrentTool(7);
    EXPECT_EQ(posted.count, 1);
    EXPECT_EQ(posted.object, picker);
    // No segment is selected yet, but the current tool already counts as 0, and that is what the
    // first notification gives as the old one.
    EXPECT_EQ(posted.oldTool, 0);
    EXPECT_EQ(posted.newTool, int(AnnotationTool::pixelate));
    EXPECT_EQ(picker->currentTool(), int(AnnotationTool::pixelate));
    EXPECT_EQ(stored(VSKAnnotationToolPicker::LastToolSelectedKey).toInt(), 7);
    EXPECT_EQ(analytics.names(), QStringList{"toolbar_pixelate_selected"});

    // Below the missing crop tool, index and tool number agree, so index 2 is the pen.
    picker->setSelectedIndex(2);
    EXPECT_EQ(posted.count, 2);
    EXPECT_EQ(posted.oldTool, int(AnnotationTool::pixelate));
    EXPECT_EQ(picker->lastTool(), int(AnnotationTool::pixelate));
    EXPECT_EQ(picker->currentTool(), int(AnnotationTool::pen));

    // The same segment again, or one past the end: nothing is posted, sent or stored.
    for (const int index : {2, 12, 40, -1}) {
        picker->setSelectedIndex(index);
        EXPECT_EQ(posted.count, 2) << index;
        EXPECT_EQ(analytics.events().size(), 2) << index;
        EXPECT_EQ(stored(VSKAnnotationToolPicker::LastToolSelectedKey).toInt(), 2) << index;
        EXPECT_EQ(picker->currentTool(), int(AnnotationTool::pen)) << index;
    }

    // A click on a picture segment selects it like the code does.
    QTest::mouseClick(picker->segments().at(4), Qt::LeftButton);
    EXPECT_EQ(picker->currentTool(), int(AnnotationTool::oval));
    EXPECT_EQ(stored(VSKAnnotationToolPicker::LastToolSelectedKey).toInt(), 4);
}

TEST_F(ToolPickerTest, ASelectionOnARecordingMakesTheDrawingWindowKey)
{
    QList<bool> asked;
    // The hook is shared by all pickers and captures a local list by reference, so it must be
    // cleared before this test returns.
    VSKAnnotationToolPicker::annotationsWindowKeyStatusHook() = [&asked](bool key) { asked.append(key); };
    {
        PlacedPicker recording(Mode::Recording);
        recording.picker->setSelectedIndex(5);
        EXPECT_EQ(recording.picker->currentTool(), int(AnnotationTool::rectangle));
        // The same segment in an editor's picker must not call the hook, so the list ends with the
        // single entry from the recording.
        PlacedPicker editor(Mode::Editor);
        editor.picker->setSelectedIndex(5);
    }
    VSKAnnotationToolPicker::annotationsWindowKeyStatusHook() = nullptr;
    EXPECT_EQ(asked, QList<bool>{true});
}

TEST_F(ToolPickerTest, TheFadeOutButtonCyclesThroughOneSecondFourSecondsAndStaying)
{
    PlacedPicker recording(Mode::Recording);
    QPushButton* button = recording.picker->fadeOutTimerButton();
    const QString key = VSKAnnotationToolPicker::FadeOutTimeKey;
    // Written after the picker was built: a press works from the value stored at that moment and
    // not from one remembered by the button.
    UserDefaults::standard().setInteger(key, 0);
    const struct
    {
        int stored;
        QString title;
    } presses[] = {{1, "\n4\nsec"}, {2, QStringLiteral("\n") + QChar(0x221E)}, {0, "\n1\nsec"}};
    // Each press moves on from 0 to 1 to 2 and back to 0. The title shows the new state: 4
    // seconds, the infinity sign, then 1 second.
    for (const auto& press : presses) {
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(stored(key).toInt(), press.stored);
        EXPECT_EQ(button->property("fadeOutTitle").toString(), press.title);
    }
    // Any other stored value shows "stays" and the next press starts over.
    UserDefaults::standard().setInteger(key, 7);
    EXPECT_EQ(VSKAnnotationToolPicker::fadeOutTitle(7), QStringLiteral("\n") + QChar(0x221E));
    // Had the button kept its own count, it would go from 0 to 1 here. It reads the 7 instead and
    // falls back to 0.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(stored(key).toInt(), 0);
}

TEST_F(ToolPickerTest, SizeButtonsOpenAFreshPopoverWhoseChoicesReachTheSelectedGraphics)
{
    CanvasHost host;
    VSKAnnotationToolPicker& picker = host.picker;
    Text::registerArchiveClass();
    Graphic* line = host.draw(int(AnnotationTool::line), QPointF(100, 100), QPointF(300, 200));
    ASSERT_NE(line, nullptr);
    // Popover choices go to the selected graphics, so the line has to be selected before one is
    // made.
    host.controller->setSelectionIndexes({host.indexOf(line)});

    picker.showSizePopoverTapped(picker.lineSizeButton());
    // A QPointer turns null when its object is deleted, which is how the test can later tell that
    // this popover is gone.
    QPointer<VeskGraphicSizeViewController> linePopover = picker.textSizePopover();
    ASSERT_TRUE(linePopover);
    EXPECT_FALSE(linePopover->isText());
    EXPECT_TRUE(linePopover->isVisible());
    EXPECT_EQ(linePopover->segmentedControl()->segments().size(), 3);
    EXPECT_FALSE(linePopover->showsAlignmentRow());

    // Opening reports nothing; a choice sets the line's size and the default.
    EXPECT_EQ(line->valueForKey(Graphic::sizeKey).toDouble(), 1.0);
    // The third segment is size 2. The choice changes the selected line and also becomes the
    // default.
    linePopover->segmentedControl()->setSelectedIndex(2);
    EXPECT_EQ(line->valueForKey(Graphic::sizeKey).toDouble(), 2.0);
    EXPECT_EQ(stored("size").toDouble(), 2.0);

    // The text-size button while the line popover is open: a new popover for text.
    picker.showSizePopoverTapped(picker.textSizeButton());
    // The first popover is already deleted when the call returns, not merely hidden, so no plain
    // pointer to it may be kept across another tap.
    EXPECT_FALSE(linePopover);
    VeskGraphicSizeViewController* textPopover = picker.textSizePopover();
    ASSERT_NE(textPopover, nullptr);
    EXPECT_TRUE(textPopover->isText());
    EXPECT_EQ(textPopover->segmentedControl()->segments().size(), 4);
    EXPECT_TRUE(textPopover->showsAlignmentRow());
    EXPECT_EQ(textPopover->segmentedControl2()->segments().size(), 3);
    // Text choices are stored under keys of their own: the first segment writes 20 as the font
    // size, and the third alignment segment writes 2. The line's size must still be 2 afterwards.
    textPopover->segmentedControl()->setSelectedIndex(0);
    EXPECT_EQ(stored("fontSize").toDouble(), 20.0);
    textPopover->segmentedControl2()->setSelectedIndex(2);
    EXPECT_EQ(stored("fontAlignment").toDouble(), 2.0);
    // Text choices leave a line alone.
    EXPECT_EQ(line->valueForKey(Graphic::sizeKey).toDouble(), 2.0);
    textPopover->hide();
}

TEST_F(ToolPickerTest, TheColourPopoverTogglesAndHidesItsEighthSwatchOnRecordings)
{
    // Both kinds of picker go through the same steps; only the eighth swatch differs between them.
    for (const Mode mode : {Mode::Editor, Mode::Recording}) {
        PlacedPicker placed(mode);
        placed.host.show();
        VSKAnnotationToolPicker* picker = placed.picker;
        picker->showColorPopoverTapped(picker->colorPickerButton());
        ColorViewController* popover = picker->colorPopover();
        ASSERT_NE(popover, nullptr);
        EXPECT_TRUE(popover->isVisible());
        EXPECT_TRUE(popover->windowFlags().testFlag(Qt::Popup));
        EXPECT_EQ(popover->parentVindow(), placed.host.window());
        EXPECT_EQ(popover->colorPickerButton(), picker->colorPickerButton());
        // Asks whether the swatch itself is hidden within the popover, whatever the state of the
        // windows around it.
        EXPECT_EQ(popover->colorEight()->isVisibleTo(popover), mode == Mode::Editor);
        // A second tap on the button closes the open popover.
        picker->showColorPopoverTapped(picker->colorPickerButton());
        EXPECT_FALSE(popover->isVisible());
        // Made once per picker.
        picker->showColorPopoverTapped(picker->colorPickerButton());
        // The same object comes back, unlike the size popovers, which are replaced on each
        // opening. That is why this pointer stays usable after the popover is hidden.
        EXPECT_EQ(picker->colorPopover(), popover);
        picker->hideColorPopover();
        EXPECT_FALSE(popover->isVisible());
    }
}
