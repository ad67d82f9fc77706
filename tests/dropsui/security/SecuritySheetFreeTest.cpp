// The security sheet of a free user, and the "Add to collections" sheet:
// badges, the upgrade offer, nothing sent.
#include "dropsui/security/SecuritySheetFixture.h"

#include "dropsui/security/VeskDropSecurityPasswordViewController.h"
#include "service/ui/UpgradePanelWindow.h"
#include "support/RecordingAnalytics.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

class SecuritySheetFreeTest : public SecuritySheetFixture
{
protected:
    void SetUp() override
    {
        SecuritySheetFixture::SetUp();
        ASSERT_SERVICE_RUNNING();
        signInWithPlan(QStringLiteral("free"));
        slug = seedDrop(QJsonObject{{"name", "notes.txt"}});
        ASSERT_FALSE(slug.isEmpty());
        // Empties the request log after sign-in and seeding, so a later count of PUTs holds only
        // what came after this point.
        TestHttp::send("DELETE", hook("/__test/requests"));
    }

    // Each upgrade click becomes "feature|source", in the order the events were recorded.
    QStringList upgradeFeatures() const
    {
        QStringList features;
        for (const auto& event : analytics->events())
            if (event.name == "upgrade_clicked")
                features << event.properties.value("feature").toString() + "|" + event.source;
        return features;
    }

    QString slug;
};

TEST_F(SecuritySheetFreeTest, GatedRowsOfferTheUpgradeAndNothingIsSent)
{
    open(slug);
    auto* unrestricted = rowNamed("un");
    auto* password = rowNamed("pw");
    auto* people = rowNamed("su");
    ASSERT_TRUE(unrestricted && password && people);
    EXPECT_TRUE(unrestricted->isOptionEnabled());
    EXPECT_TRUE(unrestricted->optionRadioButton()->isEnabled());
    EXPECT_FALSE(unrestricted->proBadgeView()->isVisible());
    // Clicking a gated row must not select it: the row stays off and the unrestricted row stays
    // on. The loop clicks password first and then people, which fixes the order of the events
    // expected below.
    for (auto* gated : {password, people}) {
        EXPECT_TRUE(gated->proBadgeView()->isVisible());
        EXPECT_EQ(gated->proBadgeView()->accessibleName(), "Upgrade to Pro");
        gated->optionRadioButton()->click();
        EXPECT_FALSE(gated->isOptionEnabled());
        EXPECT_TRUE(unrestricted->isOptionEnabled());
    }
    auto& upgrade = VeskUpgradeWindow::sharedController();
    EXPECT_EQ(upgrade.feature(), 3);
    EXPECT_TRUE(upgrade.window()->isVisible());
    // The feature name sent is the row's visible title. Comparing whole lists also shows that each
    // click was reported once.
    EXPECT_EQ(upgradeFeatures(), (QStringList{password->optionTitleLabel()->text() + "|preferences",
                                              people->optionTitleLabel()->text() + "|preferences"}));

    // An expiry choice falls back to "Never" and opens "Item expiration".
    chooseExpiry(1);
    auto* basic = sheet().expirationBasicController();
    EXPECT_EQ(basic->expirationButton()->text(), "Never");
    EXPECT_EQ(basic->boxHeight(), VeskExpirationBasicViewController::FreePlanHeight);
    EXPECT_TRUE(basic->proUpgradeLabel()->isVisible());
    EXPECT_EQ(upgradeFeatures().last(), "Item expiration|preferences");

    // Both gated rows and an expiry have been tried by now, so closing here proves that none of
    // them left a change to save.
    sheet().backButtonClicked();
    ASSERT_TRUE(waitEnded());
    EXPECT_FALSE(upgrade.window()->isVisible()) << "the offer closes with the sheet";
    EXPECT_EQ(puts(slug).size(), 0);
}

TEST_F(SecuritySheetFreeTest, CollectionsInstanceOnlyCloses)
{
    // This is a second shared controller, apart from the one that open() uses, so the test repeats
    // those steps itself and counts closings in its own variable.
    auto& collections = VeskDropSecurityWindowController::sharedCollectionsController();
    EXPECT_TRUE(collections.isCollectionEditor());
    EXPECT_NE(&collections, &sheet());
    drop = fetchDrop(slug);
    collections.setSecuritySettings(fetchSettings(drop));
    collections.setDrop(drop);
    int closed = 0;
    collections.beginSheet(parentWindow.get(), [&] { ++closed; });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(collections.window()));
    const auto buttons = collections.window()->findChildren<QPushButton*>();
    // The check asks for visibility as well as text, since a hidden button would also be found
    // among the children.
    EXPECT_TRUE(std::any_of(buttons.begin(), buttons.end(), [](QPushButton* b) {
        return b->text() == "Add to collections" && b->isVisible();
    }));
    // The form was handed over as for the security sheet, yet this instance builds no rows from
    // it.
    EXPECT_TRUE(collections.optionControllers().isEmpty());
    EXPECT_EQ(analytics->events().last().name, "collections_opened");
    EXPECT_EQ(analytics->events().last().source, "button");
    collections.backButtonClicked();
    // Waits for exactly one closing, so a completion that had run twice by then would time out
    // here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed == 1; }, 5000));
    EXPECT_EQ(puts(slug).size(), 0);
}
