/*
 * Checks what the upgrade prompts show and where they lead: the texts and picture for each paid
 * feature, the badge on a feature's button, and the address of the plans page. The account's plan
 * decides about the badge, while the feature number selects the texts and the utm_medium value in
 * the address. Account, preferences and defaults are reached through shared objects, so a test
 * puts them in place before it builds the button or address that reads them.
 */
#include "foundation/VeskPreferences.h"
#include "platform/UserDefaults.h"
#include "service/VSKPlan.h"
#include "service/VeskAccountController.h"
#include "service/ui/PlansAddress.h"
#include "service/ui/ProFeature.h"
#include "service/ui/VeskProFeature.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QSet>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using Items = QList<std::pair<QString, QString>>;

// Keeps the items in the order they have in the address, so comparing the lists checks the order
// as well as the values. Decoding hides how a value was escaped.
Items itemsOf(const QUrl& address)
{
    return QUrlQuery(address).queryItems(QUrl::FullyDecoded);
}

void signInOnPlan(const QString& planCode)
{
    auto account = std::make_shared<VSKAccount>(QStringLiteral("101"), QStringLiteral("a@example.test"),
                                                QStringLiteral("t0k"), QStringLiteral("r"));
    // The plan is attached before the account becomes the current one, so code that reads the
    // current account finds the plan in place.
    auto plan = std::make_shared<VSKPlan>();
    plan->setPlanCode(planCode);
    account->setPlan(plan);
    VeskAccountController::sharedController().setAccount(account);
}

class PaidPlanFeaturesTest : public KivraTest
{
protected:
    void TearDown() override
    {
        // The controller is shared and outlives the test; without this the next test would start
        // signed in.
        VeskAccountController::sharedController().setAccount(nullptr);
        KivraTest::TearDown();
    }
    LogCapture log;
};

TEST_F(PaidPlanFeaturesTest, EveryFeatureHasItsRowAndOthersFallBackToGeneral)
{
    struct Row
    {
        // A plain int, so that the table can also hold numbers outside the known range.
        int feature;
        ProFeature named;
        const char* title;
        const char* picture;
        const char* medium;
    };
    // Rows 0 to 7 are the known features. 8 and 9 lie just past the end and -1 before the start;
    // all three must give the general texts and report ProFeatureGeneral instead of the number
    // asked for.
    const Row rows[] = {
        {0, ProFeatureGeneral, "Unlock Pro Features", "UpgradeFeatureGeneral", "general"},
        {1, ProFeatureCopyDirectLink, "Automatically Copy Direct Link", "UpgradeFeatureCopyDirectLink",
         "copy_direct_link"},
        {2, ProFeatureCopyContent, "Automatically Copy Content", "UpgradeFeatureCopyContent",
         "copy_content_automatically"},
        {3, ProFeatureDropSecurity, "Security Settings", "UpgradeFeatureSecurity", "drop_security"},
        {4, ProFeatureRecordingQuality1080p, "1080p Video", "UpgradeFeatureQuality",
         "recording_quality_1080p"},
        {5, ProFeatureRecordingQuality4k, "4k Video", "UpgradeFeatureQuality", "recording_quality_4k"},
        {6, ProFeatureAutosaveDrops, "Automatically save drops", "UpgradeFeatureAutosave", "autosave_drops"},
        {7, ProFeatureFullImageResolution, "PNG screenshots", "UpgradeFeatureQuality",
         "full_image_resolution"},
        {8, ProFeatureGeneral, "Unlock Pro Features", "UpgradeFeatureGeneral", "general"},
        {9, ProFeatureGeneral, "Unlock Pro Features", "UpgradeFeatureGeneral", "general"},
        {-1, ProFeatureGeneral, "Unlock Pro Features", "UpgradeFeatureGeneral", "general"},
    };
    QStringList sentences;
    for (const Row& row : rows) {
        const ProFeatureDetails details = ProFeatureDetails::forFeature(row.feature);
        EXPECT_EQ(details.feature, row.named) << row.feature;
        EXPECT_EQ(details.title, QString::fromUtf8(row.title)) << row.feature;
        EXPECT_EQ(details.picture, QString::fromUtf8(row.picture)) << row.feature;
        EXPECT_EQ(details.medium, QString::fromUtf8(row.medium)) << row.feature;
        // The picture is only a name; the file has to exist under that name in the resources built
        // into the program.
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/upgrade/%1.svg").arg(details.picture))) << row.feature;
        // The fallback rows repeat the general sentence and are left out. The set drops
        // duplicates, so it reaches 8 only if the eight sentences all differ.
        if (row.feature >= 0 && row.feature <= 7)
            sentences << details.sentence;
    }
    // Features sharing a picture still have sentences of their own.
    EXPECT_EQ(QSet<QString>(sentences.begin(), sentences.end()).size(), 8);
    EXPECT_EQ(
        ProFeatureDetails::forFeature(3).sentence,
        QStringLiteral("Upgrade now to secure your content with email, password & expirations settings."));
}

TEST_F(PaidPlanFeaturesTest, FreeAccountsSeeExactlyOneBadgeAndPaidOnesThePlainTitle)
{
    signInOnPlan(QStringLiteral("free"));
    // The spaces around the title are trimmed before the badge is added: the result is the bare
    // title, two spaces and one attachment character.
    VeskProFeature button(QStringLiteral("  Copy direct link "));
    const QString badged = QStringLiteral("Copy direct link  ") + QChar(VeskProFeature::AttachmentCharacter);
    EXPECT_EQ(button.attributedTitle(), badged);
    // Repeated calls must neither add a second badge nor leave the button disabled: a free account
    // still has to be able to click it.
    for (int i = 0; i < 3; ++i) {
        button.setEnabled(false);
        EXPECT_EQ(button.toggleProIcon(), badged);
        EXPECT_TRUE(button.isEnabled());
    }
    // The visible text keeps the two spaces but not the attachment character, because the badge
    // itself is drawn as the button's icon.
    EXPECT_EQ(button.text(), QStringLiteral("Copy direct link  "));
    EXPECT_TRUE(button.showsBadge());
    EXPECT_EQ(button.iconSize(), QSize(28, 16));
    EXPECT_FALSE(button.icon().isNull());

    signInOnPlan(QStringLiteral("business"));
    // Built after the change of plan, so it never had a badge and its title gets no trailing
    // spaces.
    VeskProFeature paid(QStringLiteral("Copy direct link"));
    EXPECT_EQ(paid.attributedTitle(), QStringLiteral("Copy direct link"));
    EXPECT_EQ(paid.text(), QStringLiteral("Copy direct link"));
    EXPECT_FALSE(paid.showsBadge());
    EXPECT_TRUE(paid.icon().isNull());
    // The badged one loses its badge when asked again on a paid plan.
    button.toggleProIcon();
    EXPECT_FALSE(button.showsBadge());
    EXPECT_EQ(button.attributedTitle().count(QChar(VeskProFeature::AttachmentCharacter)), 0);
    EXPECT_EQ(button.feature(), 0);
}

TEST_F(PaidPlanFeaturesTest, PlansAddressNamesTheFeatureAndTheOrganisationLast)
{
    UserDefaults::standard().setString(QStringLiteral("baseurl"), QStringLiteral("https://kivra.example"));
    // Feature 9 is out of range and so gives the general medium; the empty organisation leaves out
    // organization_id altogether.
    const QUrl plain = PlansAddress::forFeature(9, QStringLiteral("a+b/c"), QString());
    EXPECT_EQ(plain.scheme(), QStringLiteral("https"));
    EXPECT_EQ(plain.host(), QStringLiteral("kivra.example"));
    EXPECT_EQ(plain.path(), QStringLiteral("/plans"));
    EXPECT_EQ(itemsOf(plain), (Items{{"utm_source", "mac"},
                                     {"utm_campaign", "upgrade"},
                                     {"utm_medium", "general"},
                                     {"token", "a+b/c"}}));
    // The decoded items above cannot show this: a bare plus sign is commonly read as a space in a
    // query, so the token has to travel as %2B.
    EXPECT_TRUE(plain.query(QUrl::FullyEncoded).endsWith(QStringLiteral("token=a%2Bb%2Fc")));

    const QUrl withOrganisation = PlansAddress::forFeature(3, QStringLiteral("t0k"), QStringLiteral("42"));
    EXPECT_EQ(itemsOf(withOrganisation), (Items{{"utm_source", "mac"},
                                                {"utm_campaign", "upgrade"},
                                                {"utm_medium", "drop_security"},
                                                {"token", "t0k"},
                                                {"organization_id", "42"}}));

    // The stored organisation and the client's token are what the prompt uses.
    VeskPreferences::setCurrentOrganizationId(QStringLiteral("7"));
    // With only the feature given, the organisation comes from the preferences, and it still has
    // to be the last item.
    EXPECT_EQ(itemsOf(PlansAddress::forFeature(5)).last(),
              (std::pair<QString, QString>{"organization_id", "7"}));
}

TEST_F(PaidPlanFeaturesTest, ShareHostsAreSettingsAndStagingUsesItsOwn)
{
    EXPECT_EQ(PlansAddress::shareHost(), QStringLiteral("kivra.example"));
    UserDefaults::standard().setString(PlansAddress::ShareHostKey, QStringLiteral("share.kivra.example"));
    EXPECT_EQ(PlansAddress::forFeature(0, {}, {}).host(), QStringLiteral("share.kivra.example"));

    // The share host set above is still stored, but a staging base address ignores it and falls
    // back to its own host until the staging key is set.
    UserDefaults::standard().setString(QStringLiteral("baseurl"),
                                       QStringLiteral("https://staging.kivra.example"));
    EXPECT_EQ(PlansAddress::shareHost(), QStringLiteral("staging.kivra.example"));
    UserDefaults::standard().setString(PlansAddress::StagingShareHostKey,
                                       QStringLiteral("share.staging.kivra.example"));
    EXPECT_EQ(PlansAddress::forFeature(0, {}, {}).host(), QStringLiteral("share.staging.kivra.example"));

    UserDefaults::standard().setString(PlansAddress::StagingShareHostKey,
                                       QStringLiteral("bad host/with path"));
    // A space and a slash cannot be part of a host name, so the result is an invalid address and
    // not a page on some other host.
    EXPECT_FALSE(PlansAddress::forFeature(0, {}, {}).isValid());
}

TEST_F(PaidPlanFeaturesTest, ATokenOfAnotherEnvironmentStaysOutOfThePlansAddress)
{
    // Signed in to staging, while the plans page would open on production.
    UserDefaults::standard().setString(QStringLiteral("baseurl"),
                                       QStringLiteral("https://api.staging.kivra.example"));
    UserDefaults::standard().setString(PlansAddress::StagingShareHostKey, QStringLiteral("kivra.example"));
    // The base address is on staging and the share host is not, so the token is dropped. The
    // medium and the organisation do not depend on that and stay.
    const QUrl address = PlansAddress::forFeature(1, QStringLiteral("st4g1ng"), QStringLiteral("42"));
    EXPECT_EQ(itemsOf(address), (Items{{"utm_source", "mac"},
                                       {"utm_campaign", "upgrade"},
                                       {"utm_medium", "copy_direct_link"},
                                       {"organization_id", "42"}}));
    // The omission is logged exactly once, naming the host but, as the last check shows, not the
    // token.
    EXPECT_EQ(log.startingWith(QStringLiteral("[upgrade] opening the plans page on kivra.example without the "
                                              "account token"))
                  .size(),
              1);
    EXPECT_FALSE(log.anyContains(QStringLiteral("st4g1ng")));
}

} // namespace
