/*
 * Checks how drops are read from JSON, written back and refused. The stored page supplies one full
 * and one sparse drop, and a built object holds the required keys alone; tests change single keys
 * on these. A page decodes as a whole or not at all, and the JSONDecoding passed in then tells the
 * kind and path of the failure. The content address is handled apart from that: it is kept as text
 * while decoding and turned into a URL by contentURL(), which may give none without failing the
 * drop.
 */
#include "drops/Drop.h"
#include "drops/DropsFixtures.h"

#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

using F = DropsFixtures;

namespace {
// The caller supplies the state, so it can read the failure after the page has come back empty.
std::optional<std::vector<Drop>> decodePage(const QByteArray& body, JSONDecoding& state)
{
    return Drop::listFromJSON(body, state);
}

// Reports an unexpected failure without ending the test, then returns the empty optional. Callers
// that use the result at once rely on the object being valid.
std::optional<Drop> decodeOne(const QJsonObject& object)
{
    JSONDecoding state;
    auto drop = Drop::fromJSON(F::json(object), state);
    EXPECT_TRUE(drop) << state.description().toStdString();
    return drop;
}

// Comparing sets of names shows a missing or extra key on its own, before values are compared.
QSet<QString> keysOf(const QJsonObject& object)
{
    const QStringList keys = object.keys();
    return QSet<QString>(keys.begin(), keys.end());
}
} // namespace

TEST(DropDecodingTest, TheStoredPageDecodesEveryField)
{
    JSONDecoding state;
    const auto page = decodePage(F::read(QStringLiteral("drops_page.json")), state);
    // Must hold before the page is indexed, as a single bad drop would leave no page at all.
    ASSERT_TRUE(page) << state.description().toStdString();
    ASSERT_EQ(page->size(), 2u);

    const Drop& full = page->at(0);
    EXPECT_EQ(full.slug, QStringLiteral("Xy7kQ2"));
    EXPECT_EQ(full.name, QStringLiteral("Screenshot 2024-05-01 at 10.20.30 AM.png"));
    EXPECT_EQ(full.created_at, QStringLiteral("2024-05-01T08:20:31.000Z"));
    EXPECT_EQ(full.item_type, QStringLiteral("image"));
    EXPECT_EQ(full.view_counter, 12u);
    EXPECT_FALSE(full.disabled_reason);
    // This address and share_url are decoded into URLs, whereas download_url and embed_url stay
    // text.
    EXPECT_EQ(full.remote_url, QUrl(QStringLiteral("https://kivra.example/i/Xy7kQ2")));
    // Comparing with false demands a value that is present and false. A plain EXPECT_FALSE would
    // test for absence instead, as it does for the sparse drop below.
    EXPECT_EQ(full.onboarding, false);
    EXPECT_EQ(full.isFailedUpload, false);
    EXPECT_EQ(full.source, QStringLiteral("mac"));
    ASSERT_EQ(full.collections.size(), 1u);
    EXPECT_EQ(full.collections[0].name, QStringLiteral("Design review"));
    EXPECT_EQ(full.collections[0].id, QStringLiteral("c-101"));
    EXPECT_EQ(full.download_url, QStringLiteral("https://kivra.example/i/Xy7kQ2/download"));
    EXPECT_EQ(full.embed_url, QStringLiteral("https://kivra.example/i/Xy7kQ2/embed"));
    EXPECT_TRUE(full.favorite);
    EXPECT_EQ(full.share_url, QUrl(QStringLiteral("https://kivra.example/i/Xy7kQ2")));
    ASSERT_TRUE(full.security);
    EXPECT_EQ(full.security->sharing, QStringLiteral("pw"));
    // The security object can be present while its password is not, so the two need separate
    // checks.
    EXPECT_FALSE(full.security->password);
    EXPECT_EQ(full.security->expires_after_views->intVal, 7);
    EXPECT_EQ(full.security->specific_users, QStringList({"anna@example.com", "bob@example.com"}));
    // The double quotes are part of the stored value and are kept, not stripped.
    EXPECT_EQ(full.checksum, QStringLiteral("\"9b2cf535f27731c974343645a3985328\""));
    EXPECT_EQ(full.has_security, true);
    // Present but empty, which is a different state from the sparse drop, where items is absent.
    ASSERT_TRUE(full.items);
    EXPECT_TRUE(full.items->empty());
    EXPECT_EQ(full.user_id, 77);
    EXPECT_EQ(full.uuid, QStringLiteral("01890a5d-ac96-774b-bcce-b302099a8057"));
    ASSERT_TRUE(full.organization && full.organization->preferences);
    EXPECT_EQ(full.organization->preferences->items_retention, 2592000);

    const Drop& sparse = page->at(1);
    EXPECT_FALSE(sparse.name);
    EXPECT_FALSE(sparse.item_type);
    EXPECT_FALSE(sparse.content_url);
    EXPECT_FALSE(sparse.onboarding);
    EXPECT_FALSE(sparse.isFailedUpload);
    EXPECT_EQ(sparse.thumbnail_url, QStringLiteral(""));
    // The collections member is a plain list, not an optional, because its key is required; having
    // none shows as an empty list.
    EXPECT_TRUE(sparse.collections.empty());
    EXPECT_FALSE(sparse.security);
    EXPECT_FALSE(sparse.checksum);
    EXPECT_FALSE(sparse.has_security);
    EXPECT_FALSE(sparse.items);
    EXPECT_FALSE(sparse.uuid);
    EXPECT_FALSE(sparse.organization);
}

TEST(DropDecodingTest, TheElevenRequiredKeysAloneDecodeAndEncodeBackToExactlyThem)
{
    const QJsonObject object = F::requiredOnlyDrop();
    // Guards the fixture itself: with a twelfth key in it, the test would no longer prove that
    // these eleven are enough.
    ASSERT_EQ(object.size(), 11);
    const auto drop = decodeOne(object);
    ASSERT_TRUE(drop);
    // The condition turns true as soon as one optional has a value, so no default may be filled in
    // for a missing key.
    EXPECT_FALSE(drop->name || drop->item_type || drop->content_url || drop->disabled_reason ||
                 drop->onboarding || drop->isFailedUpload || drop->download_url || drop->embed_url ||
                 drop->security || drop->checksum || drop->has_security || drop->items || drop->uuid ||
                 drop->organization);
    EXPECT_TRUE(drop->collections.empty());

    const QJsonObject encoded = drop->encode();
    // Checked before the full comparison so that a wrong set of keys can be told from a wrong
    // value.
    EXPECT_EQ(keysOf(encoded), keysOf(object));
    EXPECT_EQ(encoded, object);
}

TEST(DropDecodingTest, EncodingAFullDropDecodesToTheSameEncoding)
{
    const auto drop = decodeOne(F::fullDrop());
    ASSERT_TRUE(drop);
    const QJsonObject encoded = drop->encode();
    // The comparison at the end sets one encoding against another and would not notice a field
    // lost by both. The fixed count catches that.
    EXPECT_EQ(encoded.size(), 24);
    EXPECT_FALSE(encoded.contains(QStringLiteral("disabled_reason"))); // null in the answer, left out
    const auto again = decodeOne(encoded);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->encode(), encoded);
}

// One bad drop fails the whole page; the failure names its kind and where it is.
TEST(DropDecodingTest, ABadDropFailsThePageWithTheFailingPath)
{
    // The sparse drop decodes on its own, so the one changed key is the sole cause of each
    // failure.
    const QJsonObject good = F::sparseDrop();
    // Carries created_at as well, leaving onboarding as the required key that is missing.
    const QJsonObject noOnboarding{{"name", "Team"}, {"id", "c-9"}, {"created_at", "2024-01-01T00:00:00Z"}};
    // A missing required key gives keyNotFound and a null one valueNotFound. A value of the wrong
    // JSON kind gives typeMismatch, so "12" is not read as a number and 1 is not read as true. A
    // value of the right kind that doesn't fit gives dataCorrupted: view_counter takes neither -1
    // nor 2.5. Nested failures extend the path step by step, as in [1].items[0].created_at.
    const std::pair<QJsonObject, std::string> cases[] = {
        {F::without(good, "share_url"), "keyNotFound [1].share_url"},
        {F::with(good, "share_url", QJsonValue::Null), "valueNotFound [1].share_url"},
        {F::with(good, "share_url", ""), "dataCorrupted [1].share_url"},
        {F::with(good, "share_url", "https://kivra.example/i/a b"), "dataCorrupted [1].share_url"},
        {F::without(good, "remote_url"), "keyNotFound [1].remote_url"},
        {F::with(good, "remote_url", QJsonValue::Null), "valueNotFound [1].remote_url"},
        {F::with(good, "remote_url", ""), "dataCorrupted [1].remote_url"},
        {F::with(good, "remote_url", 5), "typeMismatch [1].remote_url"},
        {F::without(good, "collections"), "keyNotFound [1].collections"},
        {F::with(good, "collections", QJsonObject()), "typeMismatch [1].collections"},
        {F::with(good, "collections", QJsonArray{noOnboarding}), "keyNotFound [1].collections[0].onboarding"},
        {F::with(good, "view_counter", -1), "dataCorrupted [1].view_counter"},
        {F::with(good, "view_counter", 2.5), "dataCorrupted [1].view_counter"},
        {F::with(good, "view_counter", "12"), "typeMismatch [1].view_counter"},
        {F::with(good, "slug", 42), "typeMismatch [1].slug"},
        {F::without(good, "created_at"), "keyNotFound [1].created_at"},
        {F::with(good, "favorite", "true"), "typeMismatch [1].favorite"},
        {F::with(good, "favorite", 1), "typeMismatch [1].favorite"},
        {F::with(good, "user_id", "77"), "typeMismatch [1].user_id"},
        {F::with(good, "user_id", 7.5), "dataCorrupted [1].user_id"},
        // Optional keys fail on a present value of the wrong kind too.
        {F::with(good, "name", 5), "typeMismatch [1].name"},
        {F::with(good, "has_security", "yes"), "typeMismatch [1].has_security"},
        {F::with(good, "isFailedUpload", 0), "typeMismatch [1].isFailedUpload"},
        {F::with(good, "items", QJsonArray{QJsonObject{{"slug", "x"}}}),
         "keyNotFound [1].items[0].created_at"},
        {F::with(good, "security", QJsonObject{{"specific_users", QJsonArray{1}}}),
         "typeMismatch [1].security.specific_users[0]"},
        {F::with(good, "security", QJsonObject{{"expires_after_views", true}}),
         "typeMismatch [1].security.expires_after_views"},
        {F::with(good, "security", "pw"), "typeMismatch [1].security"},
        {F::with(good, "organization", QJsonObject{{"preferences", QJsonObject{{"items_retention", "30"}}}}),
         "typeMismatch [1].organization.preferences.items_retention"},
    };
    for (const auto& [bad, where] : cases) {
        // A new state for each case, so a failure left from the previous one can't satisfy the
        // check.
        JSONDecoding state;
        // The full drop ahead of the bad one is valid, yet no page comes back; drops already
        // decoded are not handed out.
        EXPECT_FALSE(decodePage(F::page({F::fullDrop(), bad}), state)) << where;
        EXPECT_EQ(F::failureAt(state), where);
    }
}

TEST(DropDecodingTest, BodiesThatAreNoPageFail)
{
    // Text cut off in the middle is corrupt data, while an object in place of the array is valid
    // JSON of the wrong kind. Inside the array, null counts as a missing value but a nested array
    // as a wrong kind.
    const std::pair<QByteArray, JSONDecoding::Failure> cases[] = {
        {"[{\"slug\": ", JSONDecoding::Failure::DataCorrupted},
        {"", JSONDecoding::Failure::DataCorrupted},
        {"{}", JSONDecoding::Failure::TypeMismatch},
        {"[null]", JSONDecoding::Failure::ValueNotFound},
        {"[[]]", JSONDecoding::Failure::TypeMismatch},
    };
    for (const auto& [body, failure] : cases) {
        JSONDecoding state;
        EXPECT_FALSE(decodePage(body, state)) << body.toStdString();
        EXPECT_EQ(state.failure(), failure) << body.toStdString();
    }
    JSONDecoding state;
    // An array without elements is a good answer: the page is present and holds no drops. Callers
    // must not take it for a failure.
    const auto empty = decodePage("[]", state);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(DropDecodingTest, HasSecurityMissingAndFalseAreDifferentStates)
{
    const QJsonObject base = F::requiredOnlyDrop();
    // A missing key and an explicit null both give no value, so a reader can't tell these two
    // apart afterwards. A false from the service does remain distinct from them.
    EXPECT_EQ(decodeOne(base)->has_security, std::nullopt);
    EXPECT_EQ(decodeOne(F::with(base, "has_security", QJsonValue::Null))->has_security, std::nullopt);
    EXPECT_EQ(decodeOne(F::with(base, "has_security", false))->has_security, false);
    EXPECT_EQ(decodeOne(F::with(base, "has_security", true))->has_security, true);
}

TEST(DropDecodingTest, OrganizationLevelsAreEachOptional)
{
    const QJsonObject base = F::requiredOnlyDrop();
    // Null at the outermost level leaves no organization at all.
    EXPECT_FALSE(decodeOne(F::with(base, "organization", QJsonValue::Null))->organization);

    // An empty object still makes an organization, with nothing in it. Readers therefore have to
    // test every level before going deeper.
    const auto empty = decodeOne(F::with(base, "organization", QJsonObject()));
    ASSERT_TRUE(empty->organization);
    EXPECT_FALSE(empty->organization->preferences);

    const auto noValue =
        decodeOne(F::with(base, "organization", QJsonObject{{"preferences", QJsonObject()}}));
    // Both levels are tested before the dereference below, and the test stops if either is absent.
    ASSERT_TRUE(noValue->organization && noValue->organization->preferences);
    EXPECT_FALSE(noValue->organization->preferences->items_retention);

    // A null one level down removes the preferences but keeps the organization around them.
    const auto nullPreferences =
        decodeOne(F::with(base, "organization", QJsonObject{{"preferences", QJsonValue::Null}}));
    ASSERT_TRUE(nullPreferences->organization);
    EXPECT_FALSE(nullPreferences->organization->preferences);
}

TEST(DropDecodingTest, OnlyTheCamelCaseFailedUploadKeyIsRead)
{
    const QJsonObject base = F::requiredOnlyDrop();
    // Keys are matched exactly, case included. The other spellings don't fail the drop; they leave
    // the field without a value.
    EXPECT_FALSE(decodeOne(F::with(base, "is_failed_upload", true))->isFailedUpload);
    EXPECT_FALSE(decodeOne(F::with(base, "isfailedupload", true))->isFailedUpload);
    EXPECT_EQ(decodeOne(F::with(base, "isFailedUpload", true))->isFailedUpload, true);
    // A snake-case key of the wrong kind is ignored like any unknown key.
    EXPECT_TRUE(decodeOne(F::with(base, "is_failed_upload", "yes")));
}

TEST(DropDecodingTest, ContentAddressIsUsableWhateverTheServiceEncoded)
{
    // Raw spaces and non-ASCII letters get encoded, while escapes already there are kept:
    // "my%20file" must not become "my%2520file". Both forms can meet in one address, as in the
    // "menu" case. A percent sign without two hex digits after it, or escapes that don't form
    // UTF-8, make the address unusable. A null QString as the expected value stands for no
    // address.
    const std::pair<QJsonValue, QString> cases[] = {
        {"https://cdn.kivra.example/f/my file.png", "https://cdn.kivra.example/f/my%20file.png"},
        {"https://cdn.kivra.example/f/my%20file.png", "https://cdn.kivra.example/f/my%20file.png"},
        {"https://cdn.kivra.example/f/caf%C3%A9 menu.png",
         "https://cdn.kivra.example/f/caf%C3%A9%20menu.png"},
        {"https://cdn.kivra.example/f/café.png", "https://cdn.kivra.example/f/caf%C3%A9.png"},
        {"https://cdn.kivra.example/f/a.png?s=1&t=2", "https://cdn.kivra.example/f/a.png?s=1&t=2"},
        {"https://cdn.kivra.example/f/100%25.png", "https://cdn.kivra.example/f/100%25.png"},
        // No address.
        {"https://cdn.kivra.example/f/100%.png", QString()},
        {"https://cdn.kivra.example/f/a%zz.png", QString()},
        {"https://cdn.kivra.example/f/a.png%2", QString()},
        {"https://cdn.kivra.example/f/%FF.png", QString()}, // no UTF-8
        {"", QString()},
        {QJsonValue::Null, QString()},
    };
    for (const auto& [content, expected] : cases) {
        const auto drop = decodeOne(F::with(F::requiredOnlyDrop(), "content_url", content));
        // Holds for the unusable addresses too: they leave the drop decoded and affect
        // contentURL() alone.
        ASSERT_TRUE(drop);
        const auto url = drop->contentURL();
        const std::string label = content.toString().toStdString();
        if (expected.isNull()) {
            // The message dereferences url, which is fine because it is built just when the
            // expectation fails, and then url has a value.
            EXPECT_FALSE(url) << label << " gave " << url->toString(QUrl::FullyEncoded).toStdString();
        } else {
            ASSERT_TRUE(url) << label;
            // Compared fully encoded, since the default text form of a QUrl shows %20 as a space
            // and would hide the difference under test.
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), expected) << label;
        }
    }
    // A key that is missing altogether gives no address either, the same as null.
    EXPECT_FALSE(decodeOne(F::requiredOnlyDrop())->contentURL());
}
