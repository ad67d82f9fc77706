/*
 * Checks the controls that choose sizes: the popover for line and text sizes, the toolbar's resize
 * control and the tool size slider. The popover takes its first selection from the user defaults
 * and passes later choices to a delegate, here one that writes each call down as a string. The
 * resize control is tried against two canvases, to show that it follows the image of its own
 * window and no other. The two controls drawn by opacity are also checked while disabled.
 */
#include "annotate/CanvasHost.h"
#include "annotate/canvas/AnnotateWindowCore.h"
#include "annotate/canvas/Document.h"
#include "annotate/controls/ResizeToolbarControl.h"
#include "annotate/controls/SharedPanels.h"
#include "annotate/controls/ToolSizeSlider.h"
#include "annotate/controls/VeskGraphicSizeViewController.h"
#include "annotate/controls/VeskGraphicSizeViewControllerDelegate.h"
#include "annotate/graphics/Image.h"
#include "foundation/ui/controls/VSKSegmentedControl.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QFontDialog>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Keeps the calls in order of arrival, so comparing one list shows both what was reported and that
// nothing else was. The bool goes into the text as 0 or 1: index 2 for text becomes "size 2 1".
struct RecordingDelegate : VeskGraphicSizeViewControllerDelegate
{
    QStringList calls;
    void didSelectSegmentAtIndexWithIndex(int index, bool isText) override
    {
        calls.append(QStringLiteral("size %1 %2").arg(index).arg(isText));
    }
    void didSelectAlignmentSegmentAtIndexWithIndex(int index) override
    {
        calls.append(QStringLiteral("alignment %1").arg(index));
    }
    void didSelectFontWithFont(const QFont& font) override
    {
        calls.append(QStringLiteral("font %1 %2").arg(font.family()).arg(font.pointSize()));
    }
};

class SizeControlsTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        Graphic::registerDefaults();
    }
};

} // namespace

TEST_F(SizeControlsTest, ThePopoverStartsFromTheStoredValueWithoutReportingIt)
{
    const struct
    {
        bool isText;
        QString key;
        QVariant stored;
        // -1 means that no segment is highlighted: a font size of 30 is none of 20, 28 and 43, and
        // a line size of 5 is past the last step, 2.
        int selected;
    } cases[] = {
        {true, "fontSize", 28.5, 1}, // read as the integer 28
        {true, "fontSize", 30, -1},  // a size from the font panel: no step
        {true, "fontSize", 20, 0},   {true, "fontSize", 43, 2}, {false, "size", 2, 2},
        {false, "size", 0, 0},       {false, "size", 5, -1},    {false, "size", -1, -1},
    };
    for (const auto& entry : cases) {
        // Stored before the popover exists, because its starting selection comes from the
        // defaults.
        UserDefaults::standard().setObject(entry.key, entry.stored);
        // Declared ahead of the popover so that it is destroyed after it: the popover is given
        // only a pointer.
        RecordingDelegate delegate;
        VeskGraphicSizeViewController popover;
        popover.setDelegate(&delegate);
        popover.setIsText(entry.isText);
        popover.show();
        const std::string label = entry.key.toStdString() + " " + entry.stored.toString().toStdString();
        EXPECT_EQ(popover.segmentedControl()->selectedIndex(), entry.selected) << label;
        EXPECT_FALSE(popover.isUpdating()) << label;
        EXPECT_TRUE(delegate.calls.isEmpty()) << label;
        EXPECT_EQ(popover.segmentedControl()->segments().size(), entry.isText ? 4 : 3) << label;
        EXPECT_EQ(popover.showsAlignmentRow(), entry.isText) << label;
        EXPECT_EQ(popover.segmentedControl2()->isVisible(), entry.isText) << label;
        // The alignment row starts with no segment selected. Line sizes have no such row, so there
        // the popover's own size is checked instead.
        if (entry.isText)
            EXPECT_EQ(popover.segmentedControl2()->selectedIndex(), -1) << label;
        else
            EXPECT_EQ(popover.size(), QSize(146, 55)) << label;
    }
}

TEST_F(SizeControlsTest, ChoicesGoToTheDelegateAndTheFourthTextSegmentOpensTheFontPanel)
{
    UserDefaults::standard().setObject("fontSize", 28);
    RecordingDelegate delegate;
    VeskGraphicSizeViewController popover;
    popover.setDelegate(&delegate);
    popover.setIsText(true);
    popover.show();
    popover.segmentedControl()->setSelectedIndex(2);
    popover.segmentedControl2()->setSelectedIndex(1);
    EXPECT_EQ(delegate.calls, (QStringList{"size 2 1", "alignment 1"}));

    // The fourth segment is a command and not a size: it opens the panel, and the delegate still
    // has just its two earlier calls.
    popover.segmentedControl()->setSelectedIndex(3);
    QFontDialog* panel = SharedPanels::fontPanelIfExists();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->isModal());
    EXPECT_EQ(delegate.calls.size(), 2);
    ASSERT_TRUE(popover.font().has_value());
    EXPECT_EQ(popover.font()->pointSize(), 15);
    // Only the point size changes, and the delegate hears of it while the panel is still open. The
    // font family depends on the system, so only the end of the recorded call is compared.
    QFont chosen = panel->currentFont();
    chosen.setPointSize(31);
    panel->setCurrentFont(chosen);
    ASSERT_EQ(delegate.calls.size(), 3);
    EXPECT_TRUE(delegate.calls.last().endsWith(" 31")) << delegate.calls.last().toStdString();
    panel->close();

    // Without a delegate the choices are dropped.
    VeskGraphicSizeViewController lonely;
    lonely.setIsText(false);
    lonely.show();
    lonely.segmentedControl()->setSelectedIndex(0);
    EXPECT_EQ(lonely.segmentedControl()->selectedIndex(), 0);
}

TEST_F(SizeControlsTest, TheResizeControlShowsItsOwnWindowsImageScaleOnly)
{
    CanvasHost mine(QSize(400, 300), QSize(800, 600));
    CanvasHost other(QSize(400, 300), QSize(800, 600));
    ResizeToolbarControl control(&mine.window);
    EXPECT_EQ(control.toolTip(), "Resize Image (100%)");
    // The tooltip shows whole percents, but the control keeps the exact scale: 33.333 reads as
    // 33%.
    control.setScale(33.333);
    EXPECT_EQ(control.toolTip(), "Resize Image (33%)");
    EXPECT_DOUBLE_EQ(control.scale(), 33.333);
    // The window's one percentage is the zoom: the control names no figure.
    EXPECT_EQ(control.text(), "Resize");

    // A change in the other window's image must leave the tooltip at 33%; the same change in this
    // window's image must replace it.
    other.document.image()->setScale(50);
    EXPECT_EQ(control.toolTip(), "Resize Image (33%)");
    mine.document.image()->setScale(75);
    EXPECT_EQ(control.toolTip(), "Resize Image (75%)");

    // The control emits clicked on the press, where a plain QPushButton waits for the release. The
    // second count makes sure that the release does not emit it again.
    QSignalSpy pressed(&control, &QPushButton::clicked);
    control.resize(65, 30);
    control.show();
    QTest::mousePress(&control, Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 1);
    QTest::mouseRelease(&control, Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 1);
    // The arrow's left edge two arrow widths from the right edge.
    EXPECT_EQ(control.downArrow()->x(), 65 - 2 * control.downArrow()->width());

    control.setEnabled(false);
    EXPECT_DOUBLE_EQ(control.currentOpacity(), 0.4);
}

TEST_F(SizeControlsTest, TheToolSizeSliderIsFaintWhenDisabledAndNeverTakesTheFocus)
{
    ToolSizeSlider slider;
    EXPECT_EQ(slider.focusPolicy(), Qt::NoFocus);
    slider.setEnabled(false);
    EXPECT_DOUBLE_EQ(slider.currentOpacity(), 0.3);
    slider.setEnabled(true);
    slider.show();
    slider.activateWindow();
    // Not every platform or window manager grants activation, so full opacity is checked only once
    // the window is really active.
    if (QTest::qWaitForWindowActive(&slider)) {
        EXPECT_DOUBLE_EQ(slider.currentOpacity(), 1.0);
    }
}
