/*
 * Checks how an event derives its campaign medium from the class of its source, and what is left
 * of that after encoding. A table pairs Qt meta-objects with the expected medium, and each is read
 * back from the event and from its parameters. The second test starts from a live button and sends
 * the event through the coder.
 */
#include "foundation/KivraConstants.h"
#include "service/VeskSegmentEvent.h"
#include "shell/VeskStatusItemController.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace {
// Q_OBJECT is needed on these helper classes: without it staticMetaObject would be the inherited
// one, and the subclass could not be told from its base.
class LinkButton : public QPushButton
{
    Q_OBJECT
};

// Its direct superclass is LinkButton, not QPushButton, so it must get no medium.
class DeepLinkButton : public LinkButton
{
    Q_OBJECT
};

class DropsTable : public QTableWidget // two levels below QTableView
{
    Q_OBJECT
};
} // namespace

using VeskSegmentEventMediumTest = KivraTest;

// The medium comes from the class of the event's source, compared for identity:
// the class itself, or for buttons and table views its direct superclass.
TEST_F(VeskSegmentEventMediumTest, TheSourceClassGivesTheCampaignMedium)
{
    const struct
    {
        const char* what;
        const QMetaObject* metaObject;
        QString medium;
    } cases[] = {
        {"push button", &QPushButton::staticMetaObject, KivraConstants::TrackCampaignMediumButton},
        {"direct push-button subclass", &LinkButton::staticMetaObject,
         KivraConstants::TrackCampaignMediumButton},
        {"push button two levels down", &DeepLinkButton::staticMetaObject, ""},
        {"check box (another button kind)", &QCheckBox::staticMetaObject, ""},
        {"tool button", &QToolButton::staticMetaObject, ""},
        {"menu action", &QAction::staticMetaObject, KivraConstants::TrackCampaignMediumMenu},
        {"menu action subclass", &QWidgetAction::staticMetaObject, ""},
        {"table view", &QTableView::staticMetaObject, KivraConstants::TrackCampaignMediumCell},
        {"direct table-view subclass", &QTableWidget::staticMetaObject,
         KivraConstants::TrackCampaignMediumCell},
        {"table view two levels down", &DropsTable::staticMetaObject, ""},
        {"status item", &VeskStatusItemController::staticMetaObject, KivraConstants::TrackCampaignMediumIcon},
        {"plain object", &QObject::staticMetaObject, ""},
    };
    for (const auto& c : cases) {
        const auto event =
            VeskSegmentEvent::eventWithId("e", VeskSegmentEvent::Source::ofClass(c.metaObject));
        EXPECT_EQ(event.campaignMedium(), c.medium) << c.what;
        const QVariantMap properties = event.allEventParameters().value("properties").toMap();
        // The same medium is reported under two keys. Where it is empty, a missing key would pass
        // as well, since it also reads as an empty string.
        EXPECT_EQ(properties.value("campaign_medium").toString(), c.medium) << c.what;
        EXPECT_EQ(properties.value("source").toString(), c.medium) << c.what;
    }
}

TEST_F(VeskSegmentEventMediumTest, AnObjectSourceCountsByItsClassAndIsNeverStored)
{
    LinkButton button;
    const auto event =
        VeskSegmentEvent::eventWithId("clicked", {{"k", "v"}}, VeskSegmentEvent::Source::object(&button));
    // The object is reduced to its meta-object, so the event does not depend on the button staying
    // alive.
    EXPECT_EQ(event.eventSource(), &LinkButton::staticMetaObject);
    EXPECT_EQ(event.campaignMedium(), KivraConstants::TrackCampaignMediumButton);

    const auto decoded = VeskSegmentEvent::initWithCoder(event.encodeWithCoder());
    ASSERT_TRUE(decoded.has_value());
    // The two are equal although only one of them still has a source, so the source takes no part
    // in the comparison.
    EXPECT_EQ(*decoded, event);
    EXPECT_EQ(decoded->eventSource(), nullptr);
    // With no source left to derive it from, the medium must have been carried in the encoded
    // data.
    EXPECT_EQ(decoded->campaignMedium(), KivraConstants::TrackCampaignMediumButton);

    // A null object is accepted and gives a source without a class.
    EXPECT_EQ(VeskSegmentEvent::Source::object(nullptr).metaObject, nullptr);
}

#include "VeskSegmentEventMediumTest.moc"
