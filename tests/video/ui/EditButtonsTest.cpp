// Which edit buttons are enabled for a selection, and the hover previews
// they ask for.
#include "video/ui/VeskEditButtonsControl.h"
#include "video/ui/VeskPlaybackButtonsControl.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Checks which edit buttons get enabled for a clip and a selection, and which delegate calls
// follow from hovering and clicking. Enter and leave events are sent to the buttons by hand, so no
// window or mouse is needed. They reach the control through the tracking areas that SetUp installs
// once buttons and delegate are set, and HoverLog records the resulting calls in order. The
// playback test calls the control's touched methods directly and records in the same way.
struct HoverLog : VeskEditButtonsDelegate
{
    void hoveredOverCrop() override { calls << "crop"; }
    void hoveredOverCut() override { calls << "cut"; }
    void hoverStopped() override { calls << "stopped"; }
    QStringList calls;
};

void enter(QWidget* widget)
{
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    // sendEvent delivers at once, so the event can live on the stack and the log can be read right
    // after.
    QCoreApplication::sendEvent(widget, &event);
}

void leave(QWidget* widget)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}

class EditButtonsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        control.setCropButton(&crop);
        control.setTrimButton(&cut);
        control.setDelegate(&log);
        control.installTrackingAreas();
    }
    QPushButton crop;
    QPushButton cut;
    HoverLog log;
    // Declared last and so destroyed first, while the buttons and the log it points to still
    // exist.
    VeskEditButtonsControl control;
};

} // namespace

TEST_F(EditButtonsTest, CropNeedsASecondSelectedAndCutASecondOutside)
{
    const struct
    {
        double clip;
        double selection;
        bool crop;
        // Crop needs a selection of at least 1 s, cut at least 1 s outside it. Selecting 9.0 of 10
        // leaves exactly 1 and both are on; 9.5 leaves 0.5 and turns cut off; 0.999 just misses
        // for crop.
        bool cut;
    } cases[] = {{10, 1.0, true, true}, {10, 0.999, false, true}, {10, 9.5, true, false},
                 {10, 9.0, true, true}, {10, 10, true, false},    {0.5, 0.5, false, false}};
    for (const auto& c : cases) {
        control.updateEnabled(c.clip, c.selection);
        EXPECT_EQ(crop.isEnabled(), c.crop) << c.clip << " " << c.selection;
        EXPECT_EQ(cut.isEnabled(), c.cut) << c.clip << " " << c.selection;
    }
    // A cut button made transparent stays disabled whatever the selection.
    VeskEditButtonsControl::setTransparent(&cut, true);
    // With 8 s outside the selection cut would be enabled, so only the transparency keeps it off.
    control.updateEnabled(10, 2);
    EXPECT_FALSE(cut.isEnabled());
}

TEST_F(EditButtonsTest, HoveringAnEnabledButtonPreviewsItsEditAndDisabledOnesStaySilent)
{
    control.updateEnabled(10, 0.5); // crop off, cut on
    enter(&crop);
    leave(&crop);
    EXPECT_TRUE(log.calls.isEmpty());
    enter(&cut);
    leave(&cut);
    EXPECT_EQ(log.calls, (QStringList{"cut", "stopped"}));

    control.updateEnabled(10, 9.5); // crop on, cut off
    log.calls.clear();
    enter(&crop);
    leave(&crop);
    EXPECT_EQ(log.calls, (QStringList{"crop", "stopped"}));
    enter(&cut);
    leave(&cut);
    // The log was not cleared since the crop hover, so an unchanged list means the disabled button
    // added nothing.
    EXPECT_EQ(log.calls, (QStringList{"crop", "stopped"}));
}

TEST(PlaybackButtons, ForwardTheActionsAndShowPlayOrPause)
{
    struct Log : VeskVideoPlaybackDelegate
    {
        void startPlayback() override { calls << "start"; }
        void pausePlayback() override { calls << "pause"; }
        void stopPlayback() override { calls << "stop"; }
        QStringList calls;
    } log;
    QPushButton play;
    QPushButton pause;
    VeskPlaybackButtonsControl control;
    control.playButtonTouched(); // no delegate: nothing
    control.setPlayButton(&play);
    control.setPauseButton(&pause);
    control.setPlaybackDelegate(&log);
    control.playButtonTouched();
    control.pauseButtonTouched();
    control.stopButtonTouched();
    EXPECT_EQ(log.calls, (QStringList{"start", "pause", "stop"}));
    control.showPlaying();
    // A widget without a parent starts hidden in Qt, so a button that is not hidden was really
    // shown by the control.
    EXPECT_TRUE(play.isHidden());
    EXPECT_FALSE(pause.isHidden());
    control.showPaused();
    EXPECT_FALSE(play.isHidden());
    EXPECT_TRUE(pause.isHidden());
}
