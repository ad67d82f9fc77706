/*
 * Feeds JSON to the Collection decoder and checks the fields, the re-encoded object or the text of
 * the failure. Objects are built by adding or removing one key on a minimal valid collection, so a
 * failure can be put down to that key. Each decode gets its own JSONDecoding, which holds the
 * failure kind and path afterwards. Collections are decoded alone, in a list and inside a drop,
 * and the path grows with that nesting.
 */
#include "drops/Collection.h"
#include "drops/DropsFixtures.h"

#include <gtest/gtest.h>

using F = DropsFixtures;

namespace {
// Holds just the two keys a collection can't do without. The helpers that change it take their
// object by value, so a test never alters another's input.
QJsonObject minimalCollection()
{
    return QJsonObject{{"created_at", "2024-04-02T09:00:00.000Z"}, {"onboarding", false}};
}

// For objects that are expected to decode. A failure is reported with the decoder's description
// but doesn't stop the test, and the caller then gets an empty optional.
std::optional<Collection> decodeOne(const QJsonObject& object)
{
    JSONDecoding state;
    auto collection = Collection::fromJSON(F::json(object), state);
    EXPECT_TRUE(collection) << state.description().toStdString();
    return collection;
}
} // namespace

TEST(CollectionDecodingTest, TheStoredListDecodesWithItsDrops)
{
    JSONDecoding state;
    const auto list = Collection::listFromJSON(F::read(QStringLiteral("collections.json")), state);
    // Fatal, because the lines below index into the list.
    ASSERT_TRUE(list) << state.description().toStdString();
    ASSERT_EQ(list->size(), 2u);

    const Collection& review = list->at(0);
    EXPECT_EQ(review.name, QStringLiteral("Design review"));
    // The count is 2 while the items array holds one drop, so it is read from its own key and not
    // worked out from the array.
    EXPECT_EQ(review.items_count, 2);
    EXPECT_EQ(review.share_url, QStringLiteral("https://kivra.example/c/c-101"));
    EXPECT_EQ(review.id, QStringLiteral("c-101"));
    EXPECT_FALSE(review.onboarding);
    EXPECT_EQ(review.email, QStringLiteral("anna@example.com"));
    ASSERT_TRUE(review.security);
    EXPECT_EQ(review.security->sharing, QStringLiteral("oe"));
    EXPECT_EQ(review.security->expires_after_views->intVal, 3);
    ASSERT_TRUE(review.items);
    ASSERT_EQ(review.items->size(), 1u);
    EXPECT_EQ(review.items->at(0).slug, QStringLiteral("Ab12Cd"));
    EXPECT_EQ(review.user_id, 77);

    const Collection& welcome = list->at(1);
    EXPECT_TRUE(welcome.onboarding);
    EXPECT_FALSE(welcome.items);
    // A count that isn't there stays empty instead of turning into 0.
    EXPECT_FALSE(welcome.items_count);
}

TEST(CollectionDecodingTest, CreationTimeAndOnboardingAloneDecodeAndEncodeBackToExactlyThem)
{
    const auto collection = decodeOne(minimalCollection());
    ASSERT_TRUE(collection);
    // One optional that is set makes the whole condition true, so this covers all eight at once.
    EXPECT_FALSE(collection->name || collection->items_count || collection->share_url || collection->id ||
                 collection->email || collection->security || collection->items || collection->user_id);
    // Absent fields must be left out of the encoding; writing them as null would add keys and
    // break the equality.
    EXPECT_EQ(collection->encode(), minimalCollection());
}

TEST(CollectionDecodingTest, ItemsEmptyOrMissingBothGiveNoDrops)
{
    // An empty array gives a list that is present with no elements, while a missing or null key
    // gives no list. Code that reads items has to handle both.
    const auto empty = decodeOne(F::with(minimalCollection(), "items", QJsonArray()));
    ASSERT_TRUE(empty && empty->items);
    EXPECT_TRUE(empty->items->empty());
    EXPECT_FALSE(decodeOne(minimalCollection())->items);
    EXPECT_FALSE(decodeOne(F::with(minimalCollection(), "items", QJsonValue::Null))->items);
}

TEST(CollectionDecodingTest, IdIsText)
{
    EXPECT_EQ(decodeOne(F::with(minimalCollection(), "id", "12"))->id, QStringLiteral("12"));
    JSONDecoding state;
    // The number 12 is refused, not converted to the text "12". The path is plain "id" because a
    // single object has no list index.
    EXPECT_FALSE(Collection::fromJSON(F::json(F::with(minimalCollection(), "id", 12)), state));
    EXPECT_EQ(F::failureAt(state), "typeMismatch id");
}

// One bad collection, or one bad drop inside any collection's "items", fails
// the whole list.
TEST(CollectionDecodingTest, ABadCollectionFailsTheListWithTheFailingPath)
{
    const QJsonObject good = minimalCollection();
    const QJsonObject badDrop = F::without(F::requiredOnlyDrop(), "share_url");
    // The failure kind depends on how the value is wrong. For items_count, 3.5 is a number but not
    // a whole one and gives dataCorrupted, while "3" is text and gives typeMismatch. The fraction
    // in expires_after_views gives typeMismatch instead.
    const std::pair<QJsonObject, std::string> cases[] = {
        {F::without(good, "onboarding"), "keyNotFound [1].onboarding"},
        {F::with(good, "onboarding", QJsonValue::Null), "valueNotFound [1].onboarding"},
        {F::with(good, "onboarding", "false"), "typeMismatch [1].onboarding"},
        {F::without(good, "created_at"), "keyNotFound [1].created_at"},
        {F::with(good, "id", 12), "typeMismatch [1].id"},
        {F::with(good, "items_count", 3.5), "dataCorrupted [1].items_count"},
        {F::with(good, "items_count", "3"), "typeMismatch [1].items_count"},
        {F::with(good, "user_id", true), "typeMismatch [1].user_id"},
        {F::with(good, "share_url", 5), "typeMismatch [1].share_url"},
        {F::with(good, "items", QJsonArray{F::requiredOnlyDrop(), badDrop}),
         "keyNotFound [1].items[1].share_url"},
        {F::with(good, "security", QJsonObject{{"expires_after_views", 2.5}}),
         "typeMismatch [1].security.expires_after_views"},
    };
    for (const auto& [bad, where] : cases) {
        JSONDecoding state;
        // The valid collection comes first, so the expected paths start with [1] and prove that
        // the index is counted.
        EXPECT_FALSE(Collection::listFromJSON(F::page({good, bad}), state)) << where;
        EXPECT_EQ(F::failureAt(state), where);
    }
}

TEST(CollectionDecodingTest, MissingCountsStayAbsent)
{
    const auto collection = decodeOne(minimalCollection());
    EXPECT_FALSE(collection->items_count);
    EXPECT_FALSE(collection->user_id);
    // Negative whole numbers are accepted and kept as they are, unlike a drop's view_counter,
    // where -1 fails.
    const auto negative = decodeOne(F::with(F::with(minimalCollection(), "items_count", -2), "user_id", -9));
    EXPECT_EQ(negative->items_count, -2);
    EXPECT_EQ(negative->user_id, -9);
}

TEST(CollectionDecodingTest, ACollectionOfADropWithoutOnboardingFailsTheDrop)
{
    // The first collection is valid, so the path must name index 1 within the drop at index 0.
    const QJsonObject drop =
        F::with(F::requiredOnlyDrop(), "collections",
                QJsonArray{minimalCollection(), F::without(minimalCollection(), "onboarding")});
    JSONDecoding state;
    EXPECT_FALSE(Drop::listFromJSON(F::page({drop}), state));
    EXPECT_EQ(F::failureAt(state), "keyNotFound [0].collections[1].onboarding");
}
