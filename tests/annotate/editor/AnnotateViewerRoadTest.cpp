// The drop viewer inside a real editor window: the actions the window
// controller prepares come back to the viewer.
#include "annotate/editor/EditorWindowFixture.h"

#include "annotate/editor/AnnotateWindowController.h"
#include "annotate/editor/VeskAnnotateWindow.h"
#include "mainwindow/ViewerContentViewController.h"
#include "service/ui/UpgradePanelWindow.h"
#include "service/ui/VeskUpgradeWindow.h"

#include <QMenuBar>
#include <QPushButton>
#include <QTest>

class AnnotateViewerRoadTest : public EditorWindowTest
{
};

TEST_F(AnnotateViewerRoadTest, PrivacyGoesThroughTheWindowControllerAndOffersTheUpgradeOnAFreePlan)
{
    EditorWindow w;
    ViewerContentViewController* viewer = w.controller->contentViewController();
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(viewer->delegate(), w.controller.data());
    // A press on Privacy, as a user makes it: the button acts on its press.
    QPushButton* privacy = viewer->privacyButton();
    QTest::mousePress(privacy, Qt::LeftButton);
    VeskUpgradeWindow* upgrade = VeskUpgradeWindow::sharedControllerIfLoaded();
    ASSERT_NE(upgrade, nullptr);
    EXPECT_EQ(upgrade->windowTitle(), QStringLiteral("Password protection"));
    EXPECT_FALSE(privacy->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return upgrade->window()->isVisible(); }, 5000));
    // Escape closes the offer; the header's buttons are let go and Privacy
    // takes clicks again.
    QTest::keyClick(upgrade->window(), Qt::Key_Escape);
    EXPECT_FALSE(upgrade->window()->isVisible());
    EXPECT_TRUE(privacy->isEnabled());
    EXPECT_FALSE(privacy->isDown());
    EXPECT_FALSE(privacy->text().isEmpty());

    // The window keeps one "Version History" menu, the one the viewer fills.
    int histories = 0;
    for (QAction* action : w.controller->menuBar()->actions())
        histories += action->text() == QStringLiteral("Version History") ? 1 : 0;
    EXPECT_EQ(histories, 1);
    EXPECT_NE(viewer->versionHistoryMenu(), nullptr);
}
