// The in-memory list of one drops list: display order, lookups, the ways drops
// enter and leave it, and the notices each change posts.
#include "dropsui/client/VeskDropsCollection.h"
#include "drops/DropsFixtures.h"
#include "dropsui/client/DropsListTestSupport.h"
#include "service/FirstPageDropsCache.h"
#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

using namespace DropsListTestSupport;

namespace {
// Holds the list under test and a separate favourites list. The favourites are registered with the
// class as a whole, not with one collection, so changes made through the first list can be seen
// arriving in the second.
class VeskDropsCollectionTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        // The class receives a plain pointer to a member of this fixture, so the registration must
        // not outlive the test.
        VeskDropsCollection::setFavoritesCollectionForTesting(&favorites);
    }
    // The pointer is withdrawn while the favourites list still exists, and the account one test
    // signs in is cleared so that the next test starts without it.
    void TearDown() override
    {
        VeskDropsCollection::setFavoritesCollectionForTesting(nullptr);
        VeskAccountController::sharedController().setAccount(nullptr);
        KivraTest::TearDown();
    }

    VeskDropsCollection drops{VeskDropsListTypeDrops};
    VeskDropsCollection favorites{VeskDropsListTypeFavorites};
};
} // namespace

TEST_F(VeskDropsCollectionTest, KeepsNewestFirstAndAnswersLookups)
{
    // The second argument grows with the age of the drop. The three go in as 30, 1, 10 and must
    // come out as 1, 10, 30, so the order comes from the drops and not from the order of
    // insertion.
    const auto older = makeDrop("old", 30, "Caf\u00e9.png", "u-old");
    const auto newest = makeDrop("new", 1);
    const auto middle = makeDrop("mid", 10);
    for (const auto& drop : {older, newest, middle})
        EXPECT_TRUE(drops.addDrop(drop));

    EXPECT_EQ(slugsOf(drops.drops()), QStringList({"new", "mid", "old"}));
    EXPECT_EQ(drops.oldestDrop(), older);
    EXPECT_EQ(drops.dropAtRow(1), middle);
    // Rows outside 0 to count() - 1 answer null instead of failing, on both sides of the range.
    EXPECT_EQ(drops.dropAtRow(-1), nullptr);
    EXPECT_EQ(drops.dropAtRow(drops.count()), nullptr);
    EXPECT_EQ(drops.indexForDrop(older), 2);
    EXPECT_EQ(drops.indexForDrop(makeDrop("elsewhere")), VeskDropsCollection::NotFound);
    // One lookup serves both keys: "mid" matches a slug and "u-old" matches a uuid.
    EXPECT_EQ(drops.dropForIdentifier("mid"), middle);
    EXPECT_EQ(drops.dropForIdentifier("u-old"), older);
    // Drops without a uuid must not be found by an empty identifier.
    EXPECT_EQ(drops.dropForIdentifier(QString("")), nullptr);
    // A decomposed "é" finds the composed name.
    EXPECT_EQ(drops.dropForName(QString::fromUtf8("Cafe\xcc\x81.png")), older);
}

TEST_F(VeskDropsCollectionTest, AddDropMergesFailedUploadsAndAnnouncesOthers)
{
    ListJournal journal;
    // A failed upload has no slug yet, so the uuid "u-1" is the only thing that ties it to the
    // drop the retry creates.
    const auto failed = makeDrop(QString(), 5, "Recording.mp4", "u-1");
    failed->setIsFailedUpload(true);
    ASSERT_TRUE(drops.addDrop(failed));
    const auto held = makeDrop("held", 3);
    ASSERT_TRUE(drops.addDrop(held));
    EXPECT_EQ(journal.of(&drops, VeskDropsUpdateActionAdded).size(), 2u);

    // The drop the retry created takes over the failed upload's row.
    const auto created = makeDrop("s-1", 0, "Recording.mp4", "u-1");
    // Counts the list notices of every collection, so a notice posted by the wrong list would also
    // show up in the comparison.
    auto listNotices = [&] {
        return std::count_if(journal.entries.begin(), journal.entries.end(), [](const ListJournal::Entry& e) {
            return e.name == VeskDropsCollection::UpdatedWithDropsNotification;
        });
    };
    const auto before = listNotices();
    // False means that no row was added. The merge happens without a list notice, and the count
    // stays at 2.
    EXPECT_FALSE(drops.addDrop(created));
    EXPECT_EQ(listNotices(), before);
    // The object already in the list is changed in place and takes over the new slug, so views
    // that hold a reference to it stay current.
    EXPECT_EQ(failed->slug(), "s-1");
    EXPECT_EQ(drops.count(), 2);

    // A drop already held only announces the newer copy.
    const auto copy = makeDrop("held", 3, "renamed.png");
    // The copy is recognised by its slug. The list keeps its own object, whose name stays
    // "held.png", and leaves it to the receivers of the notice to take over the newer values.
    EXPECT_FALSE(drops.addDrop(copy));
    const auto updated = journal.of(&drops, VeskDropsUpdateActionUpdated);
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(updated[0].slugs, QStringList({"held"}));
    EXPECT_EQ(updated[0].listType, int(VeskDropsListTypeDrops));
    EXPECT_EQ(held->name(), "held.png");

    // A null drop is refused with false, the same answer as for a drop that was merged.
    EXPECT_FALSE(drops.addDrop(nullptr));

    // The favourites list inserts without a notice.
    EXPECT_TRUE(favorites.addDrop(makeDrop("fav")));
    EXPECT_TRUE(journal.of(&favorites, VeskDropsUpdateActionAdded).empty());
}

TEST_F(VeskDropsCollectionTest, PagesReplaceAndAppend)
{
    ListJournal journal;
    const QList<VSKDropRef> first = {makeDrop("a", 1), makeDrop("b", 2)};
    // The general list is defined before the page is shown. The two calls together post a single
    // notice, and it is the plain one that names no action.
    drops.defineGeneralDrops(first);
    drops.replaceDrops(first);
    EXPECT_EQ(slugsOf(drops.drops()), QStringList({"a", "b"}));
    ASSERT_EQ(journal.entries.size(), 1u);
    EXPECT_EQ(journal.entries[0].name, VeskDropsCollection::UpdatedNotification);

    // A drop of the next page already delivered is skipped, yet the notice
    // names every drop of the page.
    drops.addDrops({makeDrop("b", 2), makeDrop("c", 3)});
    EXPECT_EQ(slugsOf(drops.drops()), QStringList({"a", "b", "c"}));
    const auto appended = journal.of(&drops, VeskDropsUpdateActionAppended);
    ASSERT_EQ(appended.size(), 1u);
    // "b" is in the notice although it was already held, so a receiver must not take the names in
    // it for the number of new rows.
    EXPECT_EQ(appended[0].slugs, QStringList({"b", "c"}));

    // A page handed over from another thread lands on the main thread.
    const QList<VSKDropRef> fresh = {makeDrop("z", 0)};
    // The page is captured by value, so the worker has its own list to hand over.
    QThread* worker = QThread::create([this, fresh] { drops.replaceDrops(fresh); });
    worker->start();
    worker->wait();
    delete worker;
    // wait() blocks the main thread without running its event loop, so the new page is still
    // pending and the three old rows are there. Only qWaitFor below lets the replacement run,
    // which takes the count from 3 to 1.
    EXPECT_EQ(drops.count(), 3);
    EXPECT_TRUE(QTest::qWaitFor([this] { return drops.count() == 1; }, 2000));
}

TEST_F(VeskDropsCollectionTest, RemoveDropAnnouncesFirstAndCleansTheCachedPage)
{
    // This test looks at the general list and the cached page alone, so the favourites list that
    // SetUp registered is taken out.
    VeskDropsCollection::setFavoritesCollectionForTesting(nullptr);
    const QString uid = QStringLiteral("4242");
    VeskAccountController::sharedController().setAccount(std::make_shared<VSKAccount>(
        uid, QStringLiteral("a@example.test"), QStringLiteral("t"), QStringLiteral("r")));
    // Gives a fixture drop a slug of the test's choosing and takes away its uuid, so the cached
    // entry can only be matched by slug.
    auto entry = [](QJsonObject drop, const QString& slug) {
        drop.insert("slug", slug);
        drop.remove("uuid");
        return drop;
    };
    const QJsonArray page{entry(DropsFixtures::fullDrop(), "a"), entry(DropsFixtures::sparseDrop(), "b")};
    // The page is stored under the uid of the account signed in above; that shared uid is what
    // lets a removal find the right page.
    ASSERT_TRUE(FirstPageDropsCache().write(uid, QJsonDocument(page).toJson()));

    const auto a = makeDrop("a", 1);
    const auto b = makeDrop("b", 2);
    drops.defineGeneralDrops({a, b});
    drops.replaceDrops({a, b});

    // Starts at a value that is no row, so the check fails if no notice arrives.
    qsizetype indexWhenAnnounced = -2;
    // The observer asks for the row while the notice is being delivered. Getting 0 proves that the
    // drop is still in the list at that moment, so a view can still look up which row to take out.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        VeskDropsCollection::UpdatedWithDropsNotification,
        [&](const Notification&) { indexWhenAnnounced = drops.indexForDrop(a); });
    // A different object with the same slug is passed in, so the removal goes by identity of the
    // drop and not by pointer.
    drops.removeDrop(makeDrop("a", 1));
    // The observer refers to local variables and must be gone before they are, and before the
    // later notices of this test.
    NotificationCenter::defaultCenter().removeObserver(token);

    EXPECT_EQ(indexWhenAnnounced, 0);
    EXPECT_EQ(slugsOf(drops.drops()), QStringList({"b"}));
    EXPECT_EQ(slugsOf(FirstPageDropsCache().read(uid)), QStringList({"b"}));

    // A drop shown but never delivered through the general list stays.
    ListJournal journal;
    drops.replaceDrops({a, b});
    // Emptying the general list leaves the shown rows alone; it only takes away the record that
    // these drops were delivered.
    drops.defineGeneralDrops({});
    drops.removeDrop(a);
    EXPECT_EQ(drops.count(), 2);
    EXPECT_TRUE(journal.of(&drops, VeskDropsUpdateActionRemoved).empty());
}

TEST_F(VeskDropsCollectionTest, FavoriteDropMovesInAndOutOfTheFavourites)
{
    ListJournal journal;
    // Two drops without a uuid: clearing the mark of the older one must not
    // take the newer one out of the favourites.
    const auto liked = makeDrop("liked", 1);
    const auto other = makeDrop("other", 2);
    drops.addDrop(liked);
    drops.addDrop(other);
    for (const auto& drop : {liked, other}) {
        // The mark has to be set before the call, because favoriteDrop reads it to decide whether
        // the drop enters or leaves the favourites.
        drop->setIsFavorite(true);
        drops.favoriteDrop(drop);
    }
    EXPECT_EQ(slugsOf(favorites.drops()), QStringList({"liked", "other"}));
    EXPECT_EQ(journal.of(&drops, VeskDropsUpdateActionFavorited).size(), 2u);

    other->setIsFavorite(false);
    drops.favoriteDrop(other);
    EXPECT_EQ(slugsOf(favorites.drops()), QStringList({"liked"}));

    // A cleared mark on a drop this list does not hold changes nothing.
    const auto stranger = makeDrop("stranger", 0);
    drops.favoriteDrop(stranger);
    EXPECT_EQ(slugsOf(favorites.drops()), QStringList({"liked"}));
}

TEST_F(VeskDropsCollectionTest, RemoveCollectionAndClearing)
{
    ListJournal journal;
    // The drop inside belongs to two collections and the other one to none, which shows that only
    // the removed membership goes and only the affected drop is announced.
    const auto folder = makeDrop("folder-1");
    folder->setIsCollection(true);
    const auto inFolder = makeDrop("in", 1);
    inFolder->setCollections({folder, makeDrop("folder-2")});
    const auto outside = makeDrop("out", 2);
    drops.addDrop(inFolder);
    drops.addDrop(outside);
    // Forgets the notices posted by the two insertions, so that the count below covers
    // removeCollection alone.
    journal.entries.clear();

    drops.removeCollection(folder);
    EXPECT_EQ(slugsOf(inFolder->collections()), QStringList({"folder-2"}));
    ASSERT_EQ(journal.entries.size(), 1u);
    EXPECT_EQ(journal.entries[0].name, VeskDropsCollection::DropUpdatedNotification);
    EXPECT_EQ(journal.entries[0].slugs, QStringList({"in"}));

    journal.entries.clear();
    // The list is emptied without a notice, so a caller with a view on it has to refresh that view
    // itself.
    drops.deleteCachedDrops();
    EXPECT_EQ(drops.count(), 0);
    EXPECT_EQ(drops.oldestDrop(), nullptr);
    EXPECT_TRUE(journal.entries.empty());
}
