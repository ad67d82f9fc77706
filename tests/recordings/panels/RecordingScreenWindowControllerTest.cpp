// The windows of the recording controls: placement from the saved frame or by
// default, what moves are stored, the drawing tools below or above the bar,
// the minimum width, and the panel's own return to its saved place.
#include "foundation/GeometryText.h"
#include "foundation/VeskPreferences.h"
#include "platform/UserDefaults.h"
#include "recordings/control/VeskRecordingScreenWindowController.h"
#include "recordings/panels/PanelTestSupport.h"

#include <QScreen>

// Checks where the window around the recording controls is placed, which of its moves are stored,
// and how it grows for the drawing tools. The fixture builds a full-screen controller for the
// primary screen, offers it to the panel host through a hook, and then creates the panel. Each
// test adds that panel to the controller, shows the window and moves it about, then compares
// positions on the screen or in the stored preferences. The stored frame is shared state that an
// ordinary move overwrites, so saving is suppressed around moves that must leave it alone.
class RecordingScreenWindowControllerTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        screen = QGuiApplication::primaryScreen();
        area = screen->availableGeometry();
        // The true makes this the full-screen controller: its moves land in the frame stored for
        // full screen and leave the other frame empty, as the first test checks.
        controller = std::make_unique<VeskRecordingScreenWindowController>(screen->geometry(), true);
        // The lambda reads the member each time it is called, so it yields null once TearDown has
        // reset the controller.
        RecordingPanelHost::hooks().recordingScreenWindowController = [this] { return controller.get(); };
        panel = VeskRecordingControlPanel::createPanelWithRecordingSource(0, 0, &delegate);
    }
    void TearDown() override
    {
        controller.reset();
        PanelTest::TearDown();
    }

    QScreen* screen = nullptr;
    // In the same global coordinates as window positions, but without edges reserved by the
    // desktop; the tests place windows by offsets from it.
    QRect area;
    std::unique_ptr<VeskRecordingScreenWindowController> controller;
};

TEST_F(RecordingScreenWindowControllerTest, PlacedAtTheSavedFrameOrByDefaultAndStoresMovesAsAChild)
{
    controller->addRecordingPanelView(panel);
    controller->showWindow();
    QWidget* window = controller->panelWindow();
    EXPECT_GE(window->width(), VeskRecordingScreenWindowController::minimumPanelWindowWidth);
    EXPECT_EQ(window->pos(), controller->defaultFullScreenFrame(window->size()).topLeft())
        << "nothing saved: the default place";
    EXPECT_TRUE(VeskPreferences::lastRecordingControlsWindowFrameForFullScreen(true).isEmpty())
        << "placing is not a move to store";

    window->move(area.topLeft() + QPoint(50, 60));
    EXPECT_EQ(VeskPreferences::lastRecordingControlsWindowFrameForFullScreen(true).topLeft().toPoint(),
              area.topLeft() + QPoint(50, 60));
    EXPECT_EQ(VeskPreferences::lastRecordingScreenForFullScreen(true), screen->name());
    EXPECT_TRUE(VeskPreferences::lastRecordingControlsWindowFrameForFullScreen(false).isEmpty());

    // With saving suppressed the window does move to (70, 80), but the stored place must remain
    // (50, 60).
    controller->setSavingSuppressed(true);
    window->move(area.topLeft() + QPoint(70, 80));
    EXPECT_EQ(VeskPreferences::lastRecordingControlsWindowFrameForFullScreen(true).topLeft().toPoint(),
              area.topLeft() + QPoint(50, 60));
    controller->setSavingSuppressed(false);

    // A new controller puts the window back at the stored frame.
    auto next = std::make_unique<VeskRecordingScreenWindowController>(screen->geometry(), true);
    auto* other = VeskRecordingControlPanel::createPanelWithRecordingSource(0, 0, &delegate);
    // Adding the panel is enough to place the window, without showWindow. The place is the stored
    // (50, 60), not the later suppressed (70, 80).
    next->addRecordingPanelView(other);
    EXPECT_EQ(next->panelWindow()->pos(), area.topLeft() + QPoint(50, 60));
}

TEST_F(RecordingScreenWindowControllerTest, DrawingToolsGoBelowWhenThereIsRoomElseAbove)
{
    controller->addRecordingPanelView(panel);
    controller->showWindow();
    QWidget* window = controller->panelWindow();
    // The second place leaves about 70 pixels from the window's top to the screen's end, too few
    // for tools 120 high, so they have to go above.
    const struct
    {
        const char* name;
        int top;
        bool below;
    } cases[] = {{"room below", area.top() + 40, true}, {"bottom of the screen", area.bottom() - 70, false}};
    for (const auto& entry : cases) {
        window->move(area.left() + 40, entry.top);
        const QRect before = window->geometry();
        // Taken in screen coordinates because tools above the bar make the window grow upwards:
        // its top must rise by as much as the bar sinks inside it.
        const QPoint panelOnScreen = panel->mapToGlobal(QPoint(0, 0));
        auto* tools = new QWidget;
        tools->setFixedSize(300, 120);
        controller->addAnnotationsView(tools);
        EXPECT_EQ(controller->annotationsBelow(), entry.below) << entry.name;
        // The tools' 120 plus a gap of 6, so the window grows by 126 on either side.
        EXPECT_EQ(window->height(), before.height() + 120 + 6) << entry.name;
        EXPECT_EQ(panel->mapToGlobal(QPoint(0, 0)), panelOnScreen) << entry.name << ": the bar stays put";
        if (entry.below)
            EXPECT_GT(tools->mapToGlobal(QPoint(0, 0)).y(), panelOnScreen.y()) << entry.name;
        else
            EXPECT_LT(tools->mapToGlobal(QPoint(0, 0)).y(), panelOnScreen.y()) << entry.name;

        controller->removeAnnotationsView();
        EXPECT_EQ(window->geometry(), before) << entry.name;
        EXPECT_GE(window->width(), VeskRecordingScreenWindowController::minimumPanelWindowWidth);
        delete tools;
    }
}

TEST_F(RecordingScreenWindowControllerTest, PanelReturnsToItsSavedPlaceOnlyWhenItFitsTheSameScreen)
{
    controller->addRecordingPanelView(panel);
    controller->showWindow();
    QWidget* window = controller->panelWindow();
    const QPoint defaultPlace = controller->defaultFullScreenFrame(window->size()).topLeft();
    LogCapture log;
    const QString prefix = QStringLiteral("[controls-pos] saved controls frame ");
    // A missing frame falls back to the default silently, while a saved frame that cannot be used
    // also logs one line.
    const struct
    {
        const char* name;
        QRectF frame;
        QString screenName;
        bool used;
        int logLines;
    } cases[] = {
        {"nothing saved", QRectF(), QString(), false, 0},
        {"fits", QRectF(area.left() + 30, area.top() + 40, 400, 50), screen->name(), true, 0},
        {"another screen", QRectF(area.left() + 30, area.top() + 40, 400, 50), QStringLiteral("HDMI-9"),
         false, 1},
        {"off the screen", QRectF(area.right() + 500, area.top() + 40, 400, 50), screen->name(), false, 1},
    };
    for (const auto& entry : cases) {
        log.clear();
        // Clears what the case before stored; an empty frame in the table then means that nothing
        // is saved.
        UserDefaults::standard().removeObject(QStringLiteral("RecordingScreenWindowFrame"));
        if (!entry.frame.isEmpty()) {
            controller->setSavingSuppressed(true);
            VeskPreferences::setLastRecordingControlsWindowFrame(entry.frame, entry.screenName, true);
        }
        // Without this the move to (5, 5) would be stored over the case's frame, and the panel
        // would return to the wrong place.
        controller->setSavingSuppressed(true);
        window->move(area.topLeft() + QPoint(5, 5));
        panel->configureForFullScreenRecording();
        controller->setSavingSuppressed(false);
        EXPECT_EQ(window->pos(), entry.used ? entry.frame.topLeft().toPoint() : defaultPlace) << entry.name;
        const QList<LogCapture::Line> lines = log.startingWith(prefix);
        EXPECT_EQ(lines.size(), entry.logLines) << entry.name;
        if (!lines.isEmpty()) {
            EXPECT_TRUE(lines.at(0).message.endsWith(QStringLiteral(" — using default position")))
                << entry.name;
        }
    }
}
