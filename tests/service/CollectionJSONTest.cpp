/*
 * Checks how a collection document is turned into objects and how an HTTP answer becomes either
 * such a collection or an error. The first test parses one document in which complete entries
 * stand beside ones that lack a required key, then looks items up by their data. The second feeds
 * the response serializer a status, a content type and a body, and checks only whether there is an
 * error and how many items came out.
 */
#include "service/VSKJSONCollection.h"
#include "service/VSKJSONResponseSerializer.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Malformed text yields an empty map instead of an error, so a slip in a literal shows up as
// failed expectations further on.
QVariantMap json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object().toVariantMap();
}

// An empty content type leaves the header out altogether, which is how the 204 case is built.
HttpResponse answer(int status, const QByteArray& contentType)
{
    HttpResponse response;
    response.statusCode = status;
    if (!contentType.isEmpty())
        response.headers.append({"Content-Type", contentType});
    return response;
}

} // namespace

TEST(CollectionJSONTest, DocumentKeepsCompleteEntriesAndSkipsIncompleteOnes)
{
    const VSKJSONCollection collection(json(R"({
        "href": "https://kivra.example/api/v1/items", "version": "1.0",
        "links": [{"rel": "next", "href": "https://kivra.example/api/v1/items?page=2"}, {"rel": "orphan"},
                  {"href": "https://kivra.example/no-rel"}],
        "template": {"data": [{"name": "name", "value": ""}, {"name": "private", "value": false}, {"name": "novalue"},
                              {"value": "noname"}]},
        "queries": [{"rel": "search", "href": "https://kivra.example/search",
                     "data": [{"name": "q", "value": ""}, {"name": "broken"}]},
                    {"href": "https://kivra.example/no-rel"}, {"rel": "no-href"}],
        "items": [
            {"href": "https://kivra.example/api/v1/items/a1",
             "links": [{"rel": "icon", "href": "https://cdn.kivra.example/a b#c.png"}, {"rel": "broken"}],
             "data": [{"name": "slug", "value": "a1"}, {"name": "views", "value": 3}, {"name": "nameless"}]},
            {"href": "https://kivra.example/api/v1/items/b2",
             "data": [{"name": "slug", "value": "b2"}, {"name": "views", "value": 3}]}
        ]})"));

    EXPECT_EQ(collection.href(), QUrl("https://kivra.example/api/v1/items"));
    EXPECT_EQ(collection.version(), "1.0");
    // Of the three links only "next" has both a rel and an href, so the orphan and the one without
    // a rel are gone.
    EXPECT_EQ(collection.links(),
              (QMap<QString, QUrl>{{"next", QUrl("https://kivra.example/api/v1/items?page=2")}}));
    // An empty text and a false value are complete entries and stay. Only a missing name or a
    // missing value drops an entry.
    EXPECT_EQ(collection.collectionTemplate(), (QVariantMap{{"name", ""}, {"private", false}}));
    ASSERT_EQ(collection.queries().size(), 1);
    EXPECT_EQ(collection.queries().value("search").href, "https://kivra.example/search");
    EXPECT_EQ(collection.queries().value("search").query, (QVariantMap{{"q", ""}}));

    ASSERT_EQ(collection.items().size(), 2);
    const VSKJSONItem first = collection.items().first();
    // "nameless" has a name but no value, so it is left out while its two neighbours stay.
    EXPECT_EQ(first.data(), (QVariantMap{{"slug", "a1"}, {"views", 3}}));
    EXPECT_TRUE(first.itemTemplate().isEmpty());
    ASSERT_EQ(first.links().size(), 1);
    // The link text is percent-encoded as a fragment would be: the space and
    // the "#" stay inside the path.
    EXPECT_EQ(first.links().value("icon").toString(QUrl::FullyEncoded),
              "https://cdn.kivra.example/a%20b%23c.png");
    EXPECT_EQ(first.valueForKey("slug"), "a1");
    EXPECT_FALSE(first.valueForKey("missing").isValid());

    // The last item that matches wins; a key nobody has matches nothing.
    EXPECT_EQ(collection.itemForKey("views", 3)->valueForKey("slug"), "b2");
    // Both items have 3 views, which is why the lookup above gives b2; the slug is unique and
    // finds the first.
    EXPECT_EQ(collection.itemForKey("slug", "a1")->href(), QUrl("https://kivra.example/api/v1/items/a1"));
    EXPECT_FALSE(collection.itemForKey("slug", "zz").has_value());
    // The value read for a missing key is itself an invalid QVariant, so a plain comparison would
    // match every item here. The key has to be present for an item to match.
    EXPECT_FALSE(collection.itemForKey("missing", QVariant()).has_value());
    EXPECT_TRUE(collection.description().endsWith("items: 2"));
    EXPECT_TRUE(first.description().startsWith("href: https://kivra.example/api/v1/items/a1, links: "));
}

TEST(CollectionJSONTest, AnswersAreReadByStatusContentTypeAndBody)
{
    // One item with an empty data list, which still counts as an item.
    const QByteArray document =
        R"({"collection": {"href": "https://kivra.example/x", "items": [{"data": []}]}})";
    const struct
    {
        const char* name;
        int status;
        QByteArray contentType;
        QByteArray body;
        bool error;
        int items;
    } cases[] = {
        {"collection type", 200, "application/vnd.collection+json; charset=utf-8", document, false, 1},
        {"json type", 200, "application/json", document, false, 1},
        {"no collection key", 200, "application/json", R"({"id": "c1", "deleted": true})", false, 0},
        {"empty body", 204, {}, {}, false, 0},
        {"other type", 200, "text/html", "<html></html>", true, 0},
        {"not json", 200, "application/json", "{nope", true, 0},
        {"refused", 404, "application/json", R"({"error": "no such collection"})", true, 0},
    };
    for (const auto& c : cases) {
        const auto read = VSKJSONResponseSerializer::responseObject(answer(c.status, c.contentType), c.body);
        EXPECT_EQ(read.error.has_value(), c.error) << c.name;
        // A JSON object without a "collection" key and an empty 204 are successes with no items,
        // so a count of zero alone does not tell success from failure; the error does.
        EXPECT_EQ(read.collection.items().size(), c.items) << c.name;
    }
}
