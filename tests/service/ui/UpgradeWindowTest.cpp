/*
 * Tests the upgrade prompt through its single shared controller: placement, the text and picture
 * for a feature number, closing, the plans page it opens, and its looks in light and dark. A
 * feature set on the controller passes through the model to the view, on the main thread even when
 * set elsewhere. The prompt lives on from test to test, so SetUp restores its size and TearDown
 * hides it, resets the feature and returns to the light scheme. Looks are checked on grabbed
 * images, where positions must be scaled by the device pixel ratio.
 */
#include "foundation/VeskPreferences.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "platform/desktop/Appearance.h"
#include "service/VSKAPIv5.h"
#include "service/ui/BrowserDouble.h"
#include "service/ui/KivraUpgradeFeatureModel.h"
#include "service/ui/KivraUpgradeFeatureViewController.h"
#include "service/ui/UpgradeFeaturePicture.h"
#include "service/ui/UpgradeFeatureView.h"
#include "service/ui/UpgradeGradientButton.h"
#include "service/ui/UpgradePanelWindow.h"
#include "service/ui/VeskUpgradeWindow.h"
#include "support/TestEnvironment.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

class UpgradeWindowTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        // Some tests shrink the window to 400 by 300, and the size would otherwise carry over to
        // the next one.
        prompt().window()->resize(UpgradePanelWindow::DefaultWidth, UpgradePanelWindow::DefaultHeight);
    }
    void TearDown() override
    {
        prompt().orderOut();
        prompt().setFeature(0);
        // Hidden once more after the feature is reset, so the prompt ends hidden whatever
        // setFeature does to the window.
        prompt().orderOut();
        emit Appearance::shared().darkModeChanged(false);
        KivraTest::TearDown();
    }
    static VeskUpgradeWindow& prompt() { return VeskUpgradeWindow::sharedController(); }
    static UpgradeFeatureView* view() { return prompt().featureViewController()->view(); }
};

TEST_F(UpgradeWindowTest, IsCentredOnItsParentOrElseOnTheScreen)
{
    QWidget parent;
    parent.setGeometry(100, 100, 800, 600);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    prompt().window()->resize(400, 300);
    prompt().setParent(&parent);
    // The parent's centre is (100 + 800/2, 100 + 600/2) = (500, 400); taking off half of 400 by
    // 300 gives (300, 250).
    EXPECT_EQ(prompt().window()->frameGeometry().topLeft(), QPoint(300, 250));
    EXPECT_EQ(prompt().parent(), &parent);
    EXPECT_TRUE(prompt().window()->isVisible());

    prompt().setParent(nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect placed = prompt().window()->frameGeometry();
    // QRect::center rounds to whole pixels, so odd and even sizes may differ by one.
    EXPECT_LE(std::abs(placed.center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(placed.center().y() - screen.center().y()), 1);
    EXPECT_EQ(prompt().parent(), nullptr);
}

TEST_F(UpgradeWindowTest, ShowsTheFeatureItIsGivenAndTheGeneralOneForUnknownValues)
{
    struct Row
    {
        int feature;
        const char* title;
        const char* picture;
    };
    // The numbers are not consecutive and several share one picture. 9 stands for a value without
    // an entry of its own and gets the general texts.
    const Row rows[] = {
        {9, "Unlock Pro Features", "UpgradeFeatureGeneral"},
        {4, "1080p Video", "UpgradeFeatureQuality"},
        {5, "4k Video", "UpgradeFeatureQuality"},
        {7, "PNG screenshots", "UpgradeFeatureQuality"},
        {3, "Security Settings", "UpgradeFeatureSecurity"},
    };
    for (const Row& row : rows) {
        prompt().setFeature(row.feature);
        // The controller reports the number it was given, even for 9; the fallback affects what is
        // shown, not what is stored.
        EXPECT_EQ(prompt().feature(), row.feature);
        EXPECT_EQ(view()->titleLabel()->text(), QString::fromUtf8(row.title)) << row.feature;
        EXPECT_EQ(view()->picture()->picture(), QString::fromUtf8(row.picture)) << row.feature;
        EXPECT_FALSE(view()->sentenceLabel()->text().isEmpty());
        // Laid out as shown, each text has the height its lines need.
        prompt().window()->show();
        // Lets the pending layout run; without it the labels could still have the sizes of the
        // previous row's texts.
        QCoreApplication::processEvents();
        for (QLabel* label : {view()->titleLabel(), view()->sentenceLabel()}) {
            SCOPED_TRACE(label->text().toStdString());
            // A wrapped text needs more height the narrower its label is, so the height is
            // compared with what the label's present width asks for.
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "cut at top or bottom";
            EXPECT_TRUE(prompt().window()->rect().contains(
                QRect(label->mapTo(prompt().window(), QPoint()), label->size())));
        }
    }
    EXPECT_TRUE(prompt().window()->isVisible());
}

TEST_F(UpgradeWindowTest, AFeatureSetOnAnotherThreadIsShownOnTheMainThread)
{
    QThread* shownOn = nullptr;
    // With the view as context the lambda runs on the view's thread, so shownOn is written and
    // read on the same one and needs no lock. The flag set below is written by the pool's thread
    // and therefore is atomic.
    const QMetaObject::Connection watch =
        QObject::connect(prompt().featureViewController()->model(), &KivraUpgradeFeatureModel::featureChanged,
                         view(), [&shownOn] { shownOn = QThread::currentThread(); });
    std::atomic_bool set{false};
    QThreadPool::globalInstance()->start([&set] {
        VeskUpgradeWindow::sharedController().setFeature(6);
        set = true;
    });
    // Waits for the task as well as for the signal, since either may be seen first and the task
    // uses a local variable of this test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return set.load() && shownOn != nullptr; }, 5000));
    EXPECT_EQ(shownOn, qApp->thread());
    EXPECT_EQ(view()->titleLabel()->text(), QStringLiteral("Automatically save drops"));
    // The model outlives this test and TearDown sets a feature again; a connection left in place
    // would then write to a variable that is gone.
    QObject::disconnect(watch);
}

TEST_F(UpgradeWindowTest, CloseHidesThePromptWhichStaysTheSameInstance)
{
    VeskUpgradeWindow* before = VeskUpgradeWindow::sharedControllerIfLoaded();
    ASSERT_EQ(before, &prompt());
    // The window's title and the feature's title are separate: setFeature below changes the label
    // in the view, and the window keeps "Copy direct link".
    VeskUpgradeWindow::showWithTitle(QStringLiteral("Copy direct link"));
    prompt().setFeature(1);
    ASSERT_TRUE(prompt().window()->isVisible());
    EXPECT_EQ(prompt().windowTitle(), QStringLiteral("Copy direct link"));

    QToolButton* close = view()->closeButton();
    EXPECT_EQ(close->accessibleName(), QStringLiteral("Close"));
    EXPECT_EQ(close->geometry(), QRect(10, 10, 24, 24));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(prompt().window()->isVisible());
    EXPECT_EQ(VeskUpgradeWindow::sharedControllerIfLoaded(), before);
    // Closing hides the window and nothing more, so the feature and its texts are still there when
    // the prompt is shown again.
    EXPECT_EQ(prompt().feature(), 1);
    EXPECT_EQ(view()->titleLabel()->text(), QStringLiteral("Automatically Copy Direct Link"));
}

TEST_F(UpgradeWindowTest, UpgradeOpensThePlansPageForTheFeatureThenCloses)
{
    BrowserDouble browser;
    VSKAPIv5::resetShared();
    // The slash and the plus have to be escaped in a query. A bare "+" is read as a space by many
    // servers, which would spoil the token.
    VSKAPIv5::shared().setToken(QStringLiteral("t0k/en+1"));
    VeskPreferences::setCurrentOrganizationId(QStringLiteral("42"));
    prompt().setFeature(4);
    QTest::mouseClick(view()->upgradeButton(), Qt::LeftButton);

    // Checked straight after the click: the prompt opens the page within the click, without first
    // asking the service as the plan panel does.
    ASSERT_EQ(browser.opened.size(), 1);
    const QUrl opened = browser.opened.first();
    EXPECT_EQ(opened.toString(QUrl::RemoveQuery), QStringLiteral("https://kivra.example/plans"));
    // Compared in fully encoded form, since a decoded one would hide whether the token was
    // escaped: "t0k/en+1" must appear as t0k%2Fen%2B1. The medium names the feature, here 4 for
    // 1080p.
    EXPECT_EQ(opened.query(QUrl::FullyEncoded),
              QStringLiteral("utm_source=mac&utm_campaign=upgrade&utm_medium=recording_quality_1080p"
                             "&token=t0k%2Fen%2B1&organization_id=42"));
    EXPECT_FALSE(prompt().window()->isVisible());
    // The token is held by a shared object and would otherwise reach later tests.
    VSKAPIv5::resetShared();

    // A browser that cannot open still leaves the prompt closed.
    browser.refuseToOpen();
    prompt().setFeature(2);
    QTest::mouseClick(view()->upgradeButton(), Qt::LeftButton);
    EXPECT_FALSE(prompt().window()->isVisible());
}

TEST_F(UpgradeWindowTest, ButtonIsAnOrangeToRedGradientAndThePanelHasRoundCorners)
{
    UpgradeGradientButton* button = view()->upgradeButton();
    EXPECT_EQ(button->size(), QSize(176, 36));
    EXPECT_EQ(button->text(), QStringLiteral("Upgrade to unlock"));
    // Twelve pixels are kept free on each side, so the title may take up to 176 - 24 = 152. A
    // longer text or a wider font fails here before it gets cut.
    EXPECT_LE(QFontMetricsF(button->font()).horizontalAdvance(button->text()), 176 - 2 * 12)
        << "the title keeps a margin inside the fixed width";
    const QImage image = button->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    // Samples lie ten pixels in from each end of the 176 and near the top edge, away from the
    // middle where the title is drawn. At a ratio of 2 the first is read at (20, 8). The
    // tolerances leave room for the gradient's change over those ten pixels.
    const QColor leading = image.pixelColor(QPoint(int(10 * ratio), int(4 * ratio)));
    const QColor trailing = image.pixelColor(QPoint(int(166 * ratio), int(4 * ratio)));
    EXPECT_NEAR(leading.red(), 240, 6);
    EXPECT_NEAR(leading.green(), 152, 12);
    EXPECT_NEAR(leading.blue(), 25, 6);
    EXPECT_NEAR(trailing.red(), 255, 6);
    EXPECT_NEAR(trailing.green(), 88, 12);
    EXPECT_NEAR(trailing.blue(), 88, 6);
    // Outside the rounded corner the panel shows through, not the gradient.
    const QColor corner = image.pixelColor(0, 0);
    // Orange at this end has red some 88 above green, so a difference below 20 shows that the
    // gradient does not reach the corner.
    EXPECT_LT(std::abs(corner.red() - corner.green()), 20) << corner.name().toStdString();

    UpgradePanelWindow* window = prompt().window();
    EXPECT_EQ(window->cornerRadius(), Zovodazarize::modalCornerRadius());
    window->resize(400, 300);
    const QImage panel = window->grab().toImage();
    // The window's own corner must be fully transparent, or the desktop would show a square edge
    // around the rounding.
    EXPECT_EQ(qAlpha(panel.pixel(0, 0)), 0);
    EXPECT_GT(qAlpha(panel.pixel(panel.width() / 2, panel.height() - 2)), 200);
    // The point (r, r) is the centre of the corner's arc, so it lies inside the panel for any
    // radius that fits.
    EXPECT_GT(qAlpha(panel.pixel(int(window->cornerRadius()), int(window->cornerRadius()))), 200);
}

TEST_F(UpgradeWindowTest, PicturesAreInvertedWhileTheDesktopIsDark)
{
    prompt().setFeature(0);
    UpgradeFeaturePicture* picture = view()->picture();
    // Pixels as dark as the picture's strokes in the light scheme.
    const auto darkPixels = [picture] {
        const QImage image = picture->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const QRect area = picture->pictureRect();
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(image.pixel(QPointF(x * ratio, y * ratio).toPoint())) < 80)
                    ++count;
        return count;
    };
    emit Appearance::shared().darkModeChanged(false);
    EXPECT_FALSE(picture->isInverted());
    EXPECT_GT(darkPixels(), 100);
    emit Appearance::shared().darkModeChanged(true);
    EXPECT_TRUE(picture->isInverted());
    // Zero covers the whole picture area, background included: inverting a gray below 80 gives one
    // above 175, and nothing else there may be dark either.
    EXPECT_EQ(darkPixels(), 0);
    emit Appearance::shared().darkModeChanged(false);
    // Switching back must restore the strokes, which shows that the inversion is undone and not
    // applied a second time.
    EXPECT_GT(darkPixels(), 100);
}

} // namespace
