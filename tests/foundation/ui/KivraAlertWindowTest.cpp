// The window alert sheets are shown on when no ordinary window is at hand.

#include "KivraAlertWindow.h"
#include "KivraAlert.h"
#include "TestEnvironment.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

class KivraAlertWindowTest : public KivraTest
{
};

TEST_F(KivraAlertWindowTest, IsAnInvisibleFramelessTopWindowThatTakesNoFocus)
{
    const QRect frame(10, 20, 640, 480);
    KivraAlertWindow window(frame);
    const Qt::WindowFlags flags = window.windowFlags();
    for (const Qt::WindowType flag :
         {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus,
          Qt::NoDropShadowWindowHint, Qt::WindowTransparentForInput})
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
    EXPECT_EQ(window.windowType(), Qt::Tool);
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(window.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(window.objectName(), "alertWindow");
    EXPECT_EQ(window.accessibleName(), "alertWindow");

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.geometry(), frame);
}

TEST_F(KivraAlertWindowTest, CarriesASheetAndStaysUpAfterIt)
{
    KivraAlertWindow window(QRect(0, 0, 800, 600));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int response = 0;
    QPointer<KivraAlert> sheet = KivraAlert::microphoneMutedAlert().release();
    sheet->beginSheetModalForWindow(&window, [&response](int answer) { response = answer; });
    ASSERT_TRUE(QTest::qWaitFor([&sheet] { return sheet && sheet->isVisible(); }, 2000));
    EXPECT_EQ(sheet->parentWidget(), &window);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(KivraAlert::isShown());
    sheet->alertButtons().at(1)->click();
    EXPECT_EQ(response, 1001);
    EXPECT_FALSE(KivraAlert::isShown());
    EXPECT_TRUE(window.isVisible());
}
