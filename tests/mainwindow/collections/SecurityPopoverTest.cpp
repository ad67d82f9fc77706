// The security features popover: each button records its call to action
// with the analytics service once, closes the popover and opens the upgrade
// page once; a sender that is none of its buttons records the empty term.
#include "mainwindow/collections/CollectionsServiceFixture.h"

#include "foundation/VeskPreferences.h"
#include "mainwindow/collections/VeskSecurityPopover.h"
#include "platform/UserDefaults.h"
#include "service/AnalyticsSettings.h"
#include "service/VeskSegmentClient.h"

#include <QPushButton>

namespace {
// Sends the application's analytics to the local service and swaps the hook that opens the upgrade
// page for one that only notes the term, so what was sent can be compared with what was opened.
class SecurityPopoverTest : public CollectionsServiceFixture
{
protected:
    void SetUp() override
    {
        CollectionsServiceFixture::SetUp();
        VeskPreferences::registerDefaults();
        AnalyticsSettings::registerDefaults();
        UserDefaults::standard().setString(QStringLiteral("baseurl"), api().toString());
        VeskSegmentClient::resetForTesting();
        // Events left by an earlier test would upset the exact count of six, so they go first.
        ASSERT_EQ(TestHttp::send("DELETE", hook("/__test/analytics")).status, 200);
        VeskSecurityPopover::hooks().upgradeAccountFromSecurityPopover = [this](const QString& term) {
            opened << term;
        };
    }
    void TearDown() override
    {
        // The hook captured this fixture, so it is emptied before the fixture is destroyed.
        VeskSecurityPopover::hooks() = {};
        VeskSegmentClient::resetForTesting();
        CollectionsServiceFixture::TearDown();
    }

    // The terms of the "TrackIdCtaClicked" events the service received.
    QList<QJsonObject> ctaEvents()
    {
        // Asks the service afresh on each call, which lets the test poll it, and keeps only the
        // properties of events with the popover's event name.
        QList<QJsonObject> events;
        const QJsonArray calls =
            TestHttp::get(hook("/__test/analytics?kind=track")).json().object().value("calls").toArray();
        for (const QJsonValue& call : calls) {
            const QJsonObject body = call.toObject().value("body").toObject();
            if (body.value("event").toString() == VeskSecurityPopover::EventName)
                events << body.value("properties").toObject();
        }
        return events;
    }

    QStringList opened;
};
} // namespace

TEST_F(SecurityPopoverTest, EachButtonSendsOneEventWithItsTermClosesAndOpensTheUpgradePageOnce)
{
    VeskSecurityPopover popover;
    QPushButton stranger;
    const struct
    {
        QObject* sender;
        QString term;
    } cases[] = {
        {popover.upgradeButton(), "AccessRequiresPasswordUpgrade"},
        {popover.upgradeButtonTwo(), "SetAnExpirationUpgrade"},
        {popover.learnMoreButton(), "AccessRequiresPasswordLearnMore"},
        {popover.learnMoreButtonTwo(), "SetAnExpirationLearnMore"},
        {popover.bottomLabelButton(), "LearnMoreAboutOtherSecurityOfferings"},
        {&stranger, ""},
    };
    QStringList expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term.toStdString());
        // The case before closed the popover; without showing it again the visibility check would
        // pass for nothing.
        popover.show();
        // The popover's buttons go through their click connection. The stranger has none to the
        // popover, so it is handed to goToUpgradeScreen directly.
        if (auto* button = qobject_cast<QPushButton*>(c.sender); button && button != &stranger)
            button->click();
        else
            popover.goToUpgradeScreen(c.sender);
        EXPECT_FALSE(popover.isVisible());
        expected << c.term;
        // Comparing the whole list catches a second opening: after the second case it must hold
        // exactly two terms, in click order.
        EXPECT_EQ(opened, expected);
    }
    // Waits for six or more, so a surplus ends the wait and fails at the exact count below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ctaEvents().size() >= 6; }, 20000));
    QTest::qWait(500); // a seventh, sent with the others, would have come too
    const QList<QJsonObject> events = ctaEvents();
    ASSERT_EQ(events.size(), 6);
    QStringList terms;
    for (const QJsonObject& properties : events) {
        terms << properties.value("campaign_term").toString();
        EXPECT_EQ(properties.value("campaign_medium").toString(), QStringLiteral("MacApp"));
        EXPECT_EQ(properties.value("campaign_name").toString(), QStringLiteral("FeatureUpgrade"));
        EXPECT_EQ(properties.value("campaign_source").toString(), QStringLiteral("IconHover"));
    }
    // Sorted because the events may arrive in another order than the clicks; the order of the
    // openings was checked in the loop.
    terms.sort();
    expected.sort();
    EXPECT_EQ(terms, expected);
}
