// The appearance observer, and the plain views that pass clicks
// through, fill, divide or draw past their bounds.

#include "foundation/ui/controls/DividerView.h"
#include "foundation/ui/controls/HeaderBox.h"
#include "foundation/ui/controls/NonClippingNSView.h"
#include "foundation/ui/controls/VeskBackgroundView.h"
#include "foundation/ui/controls/VeskTitleBarButton.h"
#include "foundation/ui/style/AssetColors.h"
#include "foundation/ui/style/KivraAppAppearanceObserver.h"
#include "foundation/ui/style/KivraColors.h"
#include "foundation/ui/style/NonClippingCALayer.h"
#include "foundation/ui/style/WidgetAlpha.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "foundation/ui/windows/NSPanelKeyable.h"
#include "foundation/ui/windows/VeskModalTitleView.h"
#include "platform/desktop/Appearance.h"
#include "support/TestEnvironment.h"

#include <QDBusConnection>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Adds nothing to KivraTest and only gives these tests a suite name of their own.
class TitleBarAndPlainViewsTest : public KivraTest
{
};

TEST_F(TitleBarAndPlainViewsTest, AppearanceObserverCallsOnceAtOnceAndTwicePerChange)
{
    // Not connected to any bus: the test emits the changes itself.
    Appearance appearance(QDBusConnection(QStringLiteral("kivra-no-bus")));
    // The observer works on the Appearance passed in, so emitting that object's signal is enough
    // to drive it.
    KivraAppAppearanceObserver observer(appearance);
    int first = 0;
    observer.observeAppearanceChangeWithCompletion([&first] { ++first; });
    // Registering calls the block at once. Each change then calls it twice, so the count goes from
    // 1 to 3 to 5.
    EXPECT_EQ(first, 1);
    emit appearance.darkModeChanged(true);
    EXPECT_EQ(first, 3);
    emit appearance.darkModeChanged(false);
    EXPECT_EQ(first, 5);

    // A new observation replaces the block and ends the old one.
    int second = 0;
    observer.observeAppearanceChangeWithCompletion([&second] { ++second; });
    EXPECT_EQ(second, 1);
    emit appearance.darkModeChanged(true);
    EXPECT_EQ(second, 3);
    // The first block must stay at 5; a connection left over from it would have raised the count
    // on the last change.
    EXPECT_EQ(first, 5);
}

TEST_F(TitleBarAndPlainViewsTest, HeaderBoxLetsClicksThroughUntilEnabled)
{
    QWidget window;
    window.resize(200, 100);
    auto* behind = new QPushButton(QStringLiteral("Behind"), &window);
    behind->setGeometry(0, 0, 200, 100);
    auto* box = new HeaderBox(&window);
    box->setGeometry(0, 0, 200, 50);
    // Raised above the button, so only the box's own pass-through can let the lookup at (20, 20)
    // reach the button.
    box->raise();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    int clicks = 0;
    QObject::connect(behind, &QPushButton::clicked, [&clicks] { ++clicks; });
    EXPECT_FALSE(box->isHeaderEnabled());
    EXPECT_EQ(window.childAt(20, 20), behind);

    box->setIsEnabled(true);
    EXPECT_EQ(window.childAt(20, 20), box);
    box->setIsEnabled(false);
    EXPECT_EQ(window.childAt(20, 20), behind);
    // Clicking the window rather than a widget makes Qt find the target itself, so the click
    // really has to pass the box.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicks, 1);
}

TEST_F(TitleBarAndPlainViewsTest, NonClippingViewDrawsPastItsBoundsThroughAnOverlay)
{
    QWidget window;
    window.resize(300, 200);
    auto* view = new NonClippingNSView(&window);
    view->setGeometry(50, 50, 40, 40);
    auto* sibling = new QWidget(&window);
    sibling->setGeometry(0, 0, 300, 200);
    auto* glow = new QLabel(QStringLiteral("glow"));
    glow->resize(80, 20);
    // The point is relative to the view, and the label joins the window through the overlay, so
    // neither the view's edges nor its place in the stacking cut it off. From (50, 50) the offset
    // (-20, 30) gives (30, 80) in the window.
    view->addUnclippedWidget(glow, QPoint(-20, 30));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QWidget* overlay = view->overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->parentWidget(), &window);
    EXPECT_EQ(overlay->geometry(), window.rect());
    EXPECT_TRUE(glow->isVisible());
    // Reaches past the view's bounds, and stays above later siblings.
    EXPECT_EQ(glow->mapTo(&window, QPoint()), QPoint(30, 80));
    // Qt keeps child widgets in stacking order, so the last one is on top, even though sibling was
    // added after the view.
    EXPECT_EQ(window.children().last(), overlay);

    // The label is not inside the view but has to follow it: (100 - 20, 10 + 30) is (80, 40).
    view->move(100, 10);
    EXPECT_EQ(glow->mapTo(&window, QPoint()), QPoint(80, 40));
    window.resize(400, 250);
    QCoreApplication::processEvents();
    EXPECT_EQ(overlay->geometry(), QRect(0, 0, 400, 250));
    // Hiding the view must hide the label as well, although it sits in the overlay and would not
    // be hidden along with the view by Qt.
    view->hide();
    EXPECT_FALSE(glow->isVisible());
    // Clicks pass the overlay.
    view->show();
    // The label now covers (80, 40) to (159, 59), so this point lies on it, and still the widget
    // underneath is found.
    EXPECT_EQ(window.childAt(85, 45), sibling);

    NonClippingCALayer layer;
    // The request to clip is ignored, so code that turns clipping on for any layer cannot cut off
    // this one.
    layer.setMasksToBounds(true);
    EXPECT_FALSE(layer.masksToBounds());
    EXPECT_FALSE(view->wantsDefaultClipping());
}

TEST_F(TitleBarAndPlainViewsTest, FilledViewsDrawTheirColour)
{
    VeskBackgroundView background;
    background.resize(10, 10);
    EXPECT_EQ(background.viewBackgroundColor(), QColor(Qt::transparent));
    background.setViewBackgroundColor(QColor(12, 34, 56));
    EXPECT_EQ(background.grab().toImage().pixelColor(5, 5), QColor(12, 34, 56));
    // An invalid colour is turned into transparent, so the getter gives back a usable colour.
    background.setViewBackgroundColor(QColor());
    EXPECT_EQ(background.viewBackgroundColor(), QColor(Qt::transparent));

    DividerView divider;
    divider.resize(10, 1);
    // rgb() leaves the alpha out, so only the colour channels are compared.
    EXPECT_EQ(divider.grab().toImage().pixelColor(5, 0).rgb(), KivraColors::dividerColor().rgb());
}

TEST_F(TitleBarAndPlainViewsTest, ModalTitleViewShowsTitleAndDropName)
{
    // The loaded view has no parent here, so the test takes ownership of it.
    std::unique_ptr<VeskModalTitleView> view(VeskModalTitleView::loadFromNibFile());
    ASSERT_NE(view, nullptr);
    view->customizeViewWithTitle(QStringLiteral("Share"), QStringLiteral("Screenshot 2024-05-01"));
    EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("Share"));
    EXPECT_EQ(view->dropNameLabel()->text(), QStringLiteral("Screenshot 2024-05-01"));
    // The accessible name is a fixed text and does not follow the drop name shown in the label.
    EXPECT_EQ(view->dropNameLabel()->accessibleName(), QStringLiteral("Modal Drop Name"));
}

TEST_F(TitleBarAndPlainViewsTest, KeyablePanelIsAToolWindowThatTakesFocus)
{
    NSPanelKeyable panel;
    auto* edit = new QLabel(&panel);
    Q_UNUSED(edit);
    EXPECT_EQ(panel.windowType(), Qt::Tool);
    // With this attribute set, the panel would appear without being activated and the wait below
    // would run out.
    EXPECT_FALSE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
}

} // namespace
