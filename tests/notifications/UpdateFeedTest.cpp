/*
 * Follows an update feed from raw bytes to the update that gets picked. UpdateFeedParser sorts the
 * document into a kind, KivraUpdateManager turns RSS items into updates, and then either the
 * manager's own choice or the controller's stricter one selects from such a list. The selection
 * tests build their lists by hand and do not go through the parser. Both choices compare against
 * the running build, which the tests set through BuildInfo overrides.
 */
#include "notifications/KivraUpdateController.h"
#include "notifications/KivraUpdateManager.h"
#include "notifications/UpdateFeedParser.h"
#include "platform/BuildInfo.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {
QByteArray rss(const QByteArray& items)
{
    return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Kivra</title>" + items +
           "</channel></rss>";
}

// The extra text lands inside the enclosure tag, so certOrg is an attribute of the enclosure and
// not of the item.
QByteArray item(const QByteArray& title, const QByteArray& url, const QByteArray& extra = {})
{
    return "<item><title>" + title + "</title><enclosure url=\"" + url +
           "\" length=\"10\" type=\"application/zip\" " + extra + "/></item>";
}

QStringList versions(const QList<KivraUpdate>& updates)
{
    QStringList list;
    for (const KivraUpdate& update : updates)
        list << update.versionString();
    return list;
}

class UpdateFeedTest : public KivraTest
{
protected:
    void TearDown() override
    {
        // Overrides outlive a single test, so a running build left here would change what later
        // tests choose.
        BuildInfo::clearOverrides();
        KivraTest::TearDown();
    }
};
} // namespace

TEST_F(UpdateFeedTest, ItemsBecomeUpdatesWithTheBuildFromTheArchiveAddress)
{
    const UpdateFeedParser::Feed feed = UpdateFeedParser::parse(
        rss(item("Kivra 7.2", "https://h.example/Kivra.42.zip", "certOrg=\"Kivra Updates\"") +
            "<item><title>no enclosure</title></item>" +
            "<item><title>no url</title><enclosure length=\"3\"/></item>" +
            item("no cert", "https://h.example/Kivra.43.zip") + item("no dot", "nodot") +
            item("bad url", "http://[::1.7.zip")));
    ASSERT_EQ(feed.kind, UpdateFeedParser::Kind::Rss);
    EXPECT_TRUE(feed.hasItemList);
    const QList<KivraUpdate> updates = KivraUpdateManager::updatesInFeed(feed);
    EXPECT_EQ(versions(updates), (QStringList{"42", "43", "7"}));
    EXPECT_EQ(updates.at(0).title(), "Kivra 7.2");
    EXPECT_EQ(updates.at(0).cert(), "Kivra Updates");
    EXPECT_EQ(updates.at(0).fileURL(), QUrl("https://h.example/Kivra.42.zip"));
    // A missing certOrg gives a null string and does not cost the item its place in the list.
    EXPECT_TRUE(updates.at(1).cert().isNull());
    EXPECT_TRUE(updates.at(2).fileURL().isEmpty()) << "an address that is no URL offers no archive";
}

TEST_F(UpdateFeedTest, OtherDocumentsAreToldApart)
{
    // The kind and the item list are judged separately: an RSS channel without items is still RSS,
    // but has no list. JSON is recognised despite the leading space, while HTML, a document cut
    // off midway and empty input are errors.
    const struct
    {
        QByteArray document;
        UpdateFeedParser::Kind kind;
        bool hasItems;
    } cases[] = {
        {rss({}), UpdateFeedParser::Kind::Rss, false},
        {"<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry/></feed>", UpdateFeedParser::Kind::Atom, false},
        {" {\"items\": []}", UpdateFeedParser::Kind::Json, false},
        {"<html><body>not a feed</body></html>", UpdateFeedParser::Kind::Error, false},
        {"<rss><channel><item><title>cut", UpdateFeedParser::Kind::Error, false},
        {"", UpdateFeedParser::Kind::Error, false},
    };
    for (const auto& c : cases) {
        const UpdateFeedParser::Feed feed = UpdateFeedParser::parse(c.document);
        EXPECT_EQ(feed.kind, c.kind) << c.document.toStdString();
        EXPECT_EQ(feed.hasItemList, c.hasItems) << c.document.toStdString();
        // An error must come with a text saying what went wrong.
        if (c.kind == UpdateFeedParser::Kind::Error) {
            EXPECT_FALSE(feed.error.isEmpty());
        }
    }
}

TEST_F(UpdateFeedTest, TheUpdatersOwnChoiceIsTheNewestReadableBuildAboveTheRunningOne)
{
    // The title defaults to the version, so most rows can name the expected update by its number;
    // the row with two builds 57 needs titles to tell them apart.
    const auto update = [](const QString& version, const QString& title = {}) {
        KivraUpdate u;
        u.setVersionString(version);
        u.setTitle(title.isEmpty() ? version : title);
        return u;
    };
    // In the signs row only +57 can be read as a number; 58a, a leading space and an empty text
    // are passed over, or 59 would win. Twenty nines exceed even an unsigned 64-bit number. A
    // running build that is missing or not a string switches the comparison off, so 3 is chosen
    // although the value set is 99, but zero and negative builds still lose.
    const struct
    {
        const char* name;
        QVariant running;
        QList<KivraUpdate> updates;
        QString chosenTitle; // empty: none
    } cases[] = {
        {"newer build", "41", {update("42")}, "42"},
        {"same build", "42", {update("42")}, {}},
        {"older build", "43", {update("42")}, {}},
        {"equal highest: the earlier wins", "1", {update("57", "first"), update("57", "second")}, "first"},
        {"signs read", "1", {update("+57"), update("58a"), update(" 59"), update("")}, "+57"},
        {"zero and below never win", {}, {update("0"), update("-5")}, {}},
        {"overflow is unreadable", "1", {update("99999999999999999999")}, {}},
        {"no running build: no comparison", {}, {update("3")}, "3"},
        {"a running build that is no text: no comparison", 99, {update("3")}, "3"},
    };
    for (const auto& c : cases) {
        // Each row replaces the value left by the row before; an invalid variant stands for no
        // running build.
        BuildInfo::overrideInfoValue(QStringLiteral("CFBundleVersion"), c.running);
        const std::optional<KivraUpdate> chosen = KivraUpdateManager::ownChoice(c.updates);
        // No choice is turned into an empty string to match the rows that expect none.
        EXPECT_EQ(chosen ? chosen->title() : QString(), c.chosenTitle) << c.name;
    }
}

TEST_F(UpdateFeedTest, TheApplicationTakesOnlyTheLastNewerSecurityUpdate)
{
    BuildInfo::overrideInfoValue(QStringLiteral("CFBundleVersion"), QStringLiteral("41"));
    const auto update = [](const QString& version, const QString& title) {
        KivraUpdate u;
        u.setVersionString(version);
        u.setTitle(title);
        return u;
    };
    KivraUpdateManager& updater = KivraUpdateManager::sharedUpdater();
    KivraUpdateController& controller = KivraUpdateController::shared();
    // With 41 running, 40 is too old although it comes last, and 44 is newer but its title does
    // not mention security. That leaves 42 and 43, of which 43 comes later. Its title is in
    // capitals, so the word must be matched without regard to case.
    const QList<KivraUpdate> feed{update("42", "Security fix"), update("44", "Kivra 7.4"),
                                  update("43", "SECURITY release"), update("40", "old security")};
    const std::optional<KivraUpdate> chosen = controller.bestValidUpdateInAppcast(feed, updater);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->versionString(), "43") << "the security answer wins over a higher ordinary build";
    // A newer build without the word in its title gives no answer at all, rather than falling back
    // to the ordinary update.
    EXPECT_FALSE(controller.bestValidUpdateInAppcast({update("44", "Kivra 7.4")}, updater));
}
