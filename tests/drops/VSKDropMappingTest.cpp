/*
 * Maps decoded drops to VSKDrop records and checks how each field of the service's JSON ends up.
 * Most cases start from a fixture object and change one key; decoded() turns it into a Drop and
 * mapped() passes that to VSKDropMapping::vskDrop with a known placeholder, so a difference in the
 * record comes from the changed key. Much of the checking is about telling apart a missing value,
 * an empty one and an unreadable one, which the mapping treats differently from field to field.
 */
#include "drops/VSKDropMapping.h"
#include "drops/Drop.h"
#include "drops/DropsFixtures.h"
#include "drops/ExpiresAfterViews.h"

#include <gtest/gtest.h>

using F = DropsFixtures;

namespace {
// Passed in explicitly, so the thumbnail tests do not depend on the default placeholder.
const QUrl kPlaceholder(QStringLiteral("https://assets.kivra.example/images/generic-file.png"));

Drop decoded(const QJsonObject& object)
{
    JSONDecoding state;
    const auto drop = Drop::decode(object, state);
    EXPECT_TRUE(drop) << state.description().toStdString();
    // The check above does not end the test, so a default Drop stands in and the decoding message
    // is reported instead of a crash on an empty optional.
    return drop.value_or(Drop());
}

VSKDropRef mapped(const QJsonObject& object)
{
    const VSKDropRef drop = VSKDropMapping::vskDrop(decoded(object), kPlaceholder);
    EXPECT_TRUE(drop);
    return drop;
}

// Changes nothing but the security object of the smallest drop, so whatever privacy or expiry the
// record has comes from it.
VSKDropRef withSecurity(const QJsonObject& security)
{
    return mapped(F::with(F::requiredOnlyDrop(), "security", security));
}

// Compares links in their escaped form, where a space shows as %20 and a double escape as %2520.
// An empty link gives an empty text.
QString encoded(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).toUTC();
}
} // namespace

TEST(VSKDropMappingTest, AFullDropBecomesARecord)
{
    const VSKDropRef drop = mapped(F::fullDrop());
    EXPECT_EQ(drop->name(), QStringLiteral("Screenshot 2024-05-01 at 10.20.30 AM.png"));
    EXPECT_EQ(drop->slug(), QStringLiteral("Xy7kQ2"));
    EXPECT_EQ(drop->createdAt(), utc("2024-05-01T08:20:31.000Z"));
    EXPECT_EQ(drop->updatedAt(), utc("2024-05-01T08:21:02.000Z"));
    EXPECT_EQ(drop->numberOfViews(), 12u);
    EXPECT_EQ(encoded(drop->bookmarkURL()), QStringLiteral("https://kivra.example/i/Xy7kQ2"));
    EXPECT_EQ(encoded(drop->thumbnailURL()),
              QStringLiteral("https://cdn.kivra.example/thumbs/Xy7kQ2/Screenshot%202024-05-01.png"));
    const QString content = QStringLiteral(
        "https://cdn.kivra.example/items/Xy7kQ2/Screenshot%202024-05-01%20at%2010.20.30%20AM.png");
    // For anything but a playlist, the direct and the download link are the same address.
    EXPECT_EQ(encoded(drop->directURL()), content);
    EXPECT_EQ(encoded(drop->downloadURL()), content);
    EXPECT_EQ(encoded(drop->shareURL()), QStringLiteral("https://kivra.example/i/Xy7kQ2"));
    EXPECT_TRUE(drop->isFavorite());
    EXPECT_EQ(drop->etag(), QStringLiteral("\"9b2cf535f27731c974343645a3985328\""));
    EXPECT_TRUE(drop->isRestricted());
    EXPECT_EQ(drop->userID(), 77u);
    EXPECT_EQ(drop->uuid(), QStringLiteral("01890a5d-ac96-774b-bcce-b302099a8057"));
    // The folder id equals the drop's uuid here, although nothing was read from a file on the way.
    EXPECT_EQ(drop->folderId(), QStringLiteral("01890a5d-ac96-774b-bcce-b302099a8057"));
    // Null, not merely empty: an empty text would fail this check.
    EXPECT_TRUE(drop->disabledBy().isNull());
    EXPECT_EQ(drop->retentionPolicy(), 2592000);
    EXPECT_EQ(drop->expiresAfterViews(), 7);
    EXPECT_TRUE(drop->isValid());

    // What the initialiser gives for the two time keys alone.
    EXPECT_EQ(drop->email(), QStringLiteral(""));
    EXPECT_FALSE(drop->isCollection() || drop->onboarding() || drop->isFailedUpload());
    EXPECT_TRUE(drop->fileURL().isEmpty());
    EXPECT_TRUE(drop->dropsInCollection().isEmpty());

    // value() throws if the mapping made no dictionary, which ends the test here as a failure.
    const QVariantMap security = drop->security().value();
    EXPECT_EQ(security.value(QStringLiteral("password")), QStringLiteral(""));
    EXPECT_EQ(security.value(QStringLiteral("sharing")), QStringLiteral("pw"));
    EXPECT_EQ(security.value(QStringLiteral("expires")), QStringLiteral("views"));
    EXPECT_EQ(security.value(QStringLiteral("expires_at")), QStringLiteral(""));
    EXPECT_EQ(security.value(QStringLiteral("specific_users")).toStringList(),
              QStringList({"anna@example.com", "bob@example.com"}));
}

TEST(VSKDropMappingTest, ADropWithoutANameIsCalledNoName)
{
    EXPECT_EQ(mapped(F::requiredOnlyDrop())->name(), QStringLiteral("no name."));
    EXPECT_EQ(mapped(F::with(F::requiredOnlyDrop(), "name", ""))->name(), QStringLiteral(""));
}

TEST(VSKDropMappingTest, ThumbnailAddressFallsBackToThePlaceholderOnlyForMalformedEscapes)
{
    // A % must be followed by two hex digits, so %zz and "100%.png" are malformed and give the
    // placeholder. An empty address stays empty. A plain space is escaped, and one already written
    // as %20 is not escaped again.
    const std::pair<const char*, QString> cases[] = {
        {"https://cdn.kivra.example/t/a%zz.png", encoded(kPlaceholder)},
        {"https://cdn.kivra.example/t/100%.png", encoded(kPlaceholder)},
        {"", QString()},
        {"https://cdn.kivra.example/t/my%20shot.png", "https://cdn.kivra.example/t/my%20shot.png"},
        {"https://cdn.kivra.example/t/my shot.png", "https://cdn.kivra.example/t/my%20shot.png"},
    };
    for (const auto& [thumbnail, expected] : cases)
        EXPECT_EQ(encoded(mapped(F::with(F::requiredOnlyDrop(), "thumbnail_url", thumbnail))->thumbnailURL()),
                  expected)
            << thumbnail;
}

TEST(VSKDropMappingTest, OnlyAnExactPlaylistExtensionLosesTheDownloadLink)
{
    struct Case
    {
        const char* content;
        bool direct;
        bool download;
    };
    // The extension is taken from the path, so ?sig=1 does not hide it, and its case must match:
    // M3U8 keeps the download link. A playlist still has its direct link, while a malformed
    // address loses both.
    const Case cases[] = {
        {"https://cdn.kivra.example/live/rec.m3u8", true, false},
        {"https://cdn.kivra.example/live/rec.m3u8?sig=1", true, false},
        {"https://cdn.kivra.example/live/rec.M3U8", true, true},
        {"https://cdn.kivra.example/f/rec.mp4", true, true},
        {"https://cdn.kivra.example/f/rec%zz.mp4", false, false},
    };
    for (const Case& c : cases) {
        const VSKDropRef drop = mapped(F::with(F::requiredOnlyDrop(), "content_url", c.content));
        EXPECT_EQ(!drop->directURL().isEmpty(), c.direct) << c.content;
        EXPECT_EQ(!drop->downloadURL().isEmpty(), c.download) << c.content;
    }
    EXPECT_TRUE(mapped(F::requiredOnlyDrop())->directURL().isEmpty());
}

TEST(VSKDropMappingTest, OnlyHasSecurityTrueRestrictsTheDrop)
{
    // Missing, null and false all mean unrestricted. The base is const, so each line works on its
    // own changed copy.
    const QJsonObject base = F::requiredOnlyDrop();
    EXPECT_FALSE(mapped(base)->isRestricted());
    EXPECT_FALSE(mapped(F::with(base, "has_security", QJsonValue::Null))->isRestricted());
    EXPECT_FALSE(mapped(F::with(base, "has_security", false))->isRestricted());
    EXPECT_TRUE(mapped(F::with(base, "has_security", true))->isRestricted());
}

TEST(VSKDropMappingTest, ASecurityRecordWithOnlyAViewLimitFillsThePrivacyDictionaryWithEmptyTexts)
{
    const VSKDropRef drop = withSecurity({{"expires_after_views", "7"}});
    EXPECT_EQ(drop->expiresAfterViews(), 7);
    const QVariantMap security = drop->security().value();
    // A missing key would give an invalid QVariant, which does not equal an empty text, so this
    // proves that the keys are there.
    for (const char* key : {"password", "sharing", "expires", "expires_at"})
        EXPECT_EQ(security.value(QString::fromLatin1(key)), QStringLiteral("")) << key;
    // Unlike the text fields, an absent user list leaves its key out altogether.
    EXPECT_FALSE(security.contains(QStringLiteral("specific_users")));
    // The dictionary holds the ExpiresAfterViews value itself, not a plain number, so readers must
    // ask for that type. The "7" given as text has already become 7.
    const QVariant views = security.value(QStringLiteral("expires_after_views"));
    ASSERT_EQ(views.metaType(), QMetaType::fromType<ExpiresAfterViews>());
    EXPECT_EQ(views.value<ExpiresAfterViews>().intVal, 7);
}

TEST(VSKDropMappingTest, AViewLimitTextThatIsNoNumberGivesNoLimitButKeepsTheRecord)
{
    const VSKDropRef drop = withSecurity({{"expires_after_views", "seven"}});
    EXPECT_FALSE(drop->expiresAfterViews());
    const QVariant views = drop->security()->value(QStringLiteral("expires_after_views"));
    // The type has to be asserted first: value() on a variant of another type returns a default
    // object, which the next check could mistake for a limit without a number.
    ASSERT_EQ(views.metaType(), QMetaType::fromType<ExpiresAfterViews>());
    EXPECT_FALSE(views.value<ExpiresAfterViews>().intVal);

    // Three states to keep apart: an unreadable limit leaves an ExpiresAfterViews without a
    // number, a security object without a limit leaves an empty text under the key, and a drop
    // without security has no dictionary at all.
    const VSKDropRef none = withSecurity({});
    EXPECT_EQ(none->security()->value(QStringLiteral("expires_after_views")), QStringLiteral(""));
    EXPECT_FALSE(none->expiresAfterViews());
    EXPECT_FALSE(mapped(F::requiredOnlyDrop())->security());
}

TEST(VSKDropMappingTest, ExpiryTimesOfTheServicesFormsAreRead)
{
    // Offsets are taken off to reach UTC: 10:20:30-0530 becomes 15:50:30. Fractions come out in
    // milliseconds, .12 as 120 and .123456 as 123. Without a zone, a time ending at the minutes is
    // read as UTC, but one with seconds is not read. Space around the text is ignored.
    const std::pair<const char*, const char*> cases[] = {
        {"2024-05-01T10:20:30.12+02:00", "2024-05-01T08:20:30.120Z"},
        {"2024-05-01T10:20:30.123456Z", "2024-05-01T10:20:30.123Z"},
        {"2024-05-01T10:20:30+02:00", "2024-05-01T08:20:30.000Z"},
        {"2024-05-01T10:20:30-0530", "2024-05-01T15:50:30.000Z"},
        {"2024-05-01T10:20:30Z", "2024-05-01T10:20:30.000Z"},
        {"2024-05-01T10:2030+02:00", "2024-05-01T08:20:00.300Z"},
        {"2024-05-01T10:20", "2024-05-01T10:20:00.000Z"},
        {"  2024-05-01T10:20:30Z\n", "2024-05-01T10:20:30.000Z"},
        // Not read.
        {"2024-05-01", nullptr},
        {"2024-05-01T10", nullptr},
        {"2024-13-01T10:20", nullptr},
        {"2024-05-01T25:20:30Z", nullptr},
        {"2024-05-01T10:20:30", nullptr},
        {"2024-05-01T10:20:30+2", nullptr},
        {"tomorrow", nullptr},
        {"", nullptr},
    };
    for (const auto& [text, expected] : cases) {
        const VSKDropRef drop = withSecurity({{"expires_at", text}});
        // A null expected value marks a text that must leave the record without a valid expiry
        // date.
        if (expected)
            EXPECT_EQ(drop->expiresAt(), utc(expected)) << text;
        else
            EXPECT_FALSE(drop->expiresAt().isValid())
                << text << " gave " << drop->expiresAt().toString().toStdString();
        // The dictionary keeps the text exactly as it came, with its spaces and even when no date
        // could be read from it.
        EXPECT_EQ(drop->security()->value(QStringLiteral("expires_at")), QString::fromLatin1(text));
    }
}

TEST(VSKDropMappingTest, RetentionNeedsEveryLevelAndA32BitValue)
{
    auto retention = [](const QJsonValue& organization) {
        return mapped(F::with(F::requiredOnlyDrop(), "organization", organization))->retentionPolicy();
    };
    // Builds the two inner levels, preferences and items_retention; the lambda above adds the
    // organization around them.
    auto preferences = [](const QJsonValue& value) {
        return QJsonObject{{"preferences", QJsonObject{{"items_retention", value}}}};
    };
    EXPECT_EQ(retention(preferences(30)), 30);
    // Written as a subtraction because 2147483648 does not fit an int, so negating it would give a
    // wider type than the int meant here.
    EXPECT_EQ(retention(preferences(-2147483647 - 1)), -2147483647 - 1);
    EXPECT_EQ(retention(preferences(2147483647)), 2147483647);
    // One past the 32-bit maximum gives no retention, neither clamped nor wrapped. The lines after
    // it leave out one more level at a time, from a null value up to no organization at all.
    EXPECT_FALSE(retention(preferences(2147483648LL)));
    EXPECT_FALSE(retention(preferences(QJsonValue::Null)));
    EXPECT_FALSE(retention(QJsonObject{{"preferences", QJsonObject()}}));
    EXPECT_FALSE(retention(QJsonObject()));
    EXPECT_FALSE(mapped(F::requiredOnlyDrop())->retentionPolicy());
}

TEST(VSKDropMappingTest, ANegativeUserIdGivesNoOwner)
{
    // A plain conversion of -5 to unsigned 64 bits would give 18446744073709551611; the record
    // gets 0 instead.
    EXPECT_EQ(mapped(F::with(F::requiredOnlyDrop(), "user_id", -5))->userID(), 0u);
    // This is 2^53 + 1, the first whole number a double cannot hold. Passing through one would
    // give ...992, so the id must stay an integer throughout.
    EXPECT_EQ(mapped(F::with(F::requiredOnlyDrop(), "user_id", 9007199254740993LL))->userID(),
              9007199254740993ULL);
}

TEST(VSKDropMappingTest, CollectionsBecomeEntriesWithNameIdAndCreationTime)
{
    // One complete entry, one without a name and one without an id, to show that a gap neither
    // drops the entry nor shifts its neighbours.
    const QJsonArray collections{
        QJsonObject{{"name", "Design review"},
                    {"id", "c-101"},
                    {"created_at", "2024-04-02T09:00:00.000Z"},
                    {"onboarding", false}},
        QJsonObject{{"id", "c-102"}, {"created_at", "2024-04-03T09:00:00.000Z"}, {"onboarding", true}},
        QJsonObject{{"name", "No id"}, {"created_at", "2024-04-04T09:00:00.000Z"}, {"onboarding", false}},
    };
    const QList<VSKDropRef> entries =
        mapped(F::with(F::requiredOnlyDrop(), "collections", collections))->collections();
    // Must stop the test on a wrong size, because the entries are read by index below.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0]->name(), QStringLiteral("Design review"));
    EXPECT_EQ(entries[0]->slug(), QStringLiteral("c-101"));
    EXPECT_EQ(entries[0]->createdAt(), utc("2024-04-02T09:00:00.000Z"));
    // A collection without a name stays nameless, with no "no name." as for a drop, while a
    // missing id becomes an empty slug.
    EXPECT_TRUE(entries[1]->name().isNull());
    EXPECT_EQ(entries[1]->slug(), QStringLiteral("c-102"));
    EXPECT_EQ(entries[2]->slug(), QStringLiteral(""));
    for (const VSKDropRef& entry : entries)
        EXPECT_FALSE(entry->isCollection());
}

TEST(VSKDropMappingTest, TheStoredPageMapsToValidRecords)
{
    JSONDecoding state;
    const auto page = Drop::listFromJSON(F::read(QStringLiteral("drops_page.json")), state);
    ASSERT_TRUE(page);
    for (const Drop& drop : *page) {
        // Called without a placeholder, so this also covers the default argument.
        const VSKDropRef record = VSKDropMapping::vskDrop(drop);
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->isValid()) << drop.slug.toStdString();
    }
    // The second drop of the page has no thumbnail link in its record: the placeholder does not
    // step in here. Its folder id is a short text, so code that reads folderId() cannot count on
    // the uuid form.
    const VSKDropRef sparse = VSKDropMapping::vskDrop(page->at(1));
    EXPECT_TRUE(sparse->thumbnailURL().isEmpty());
    EXPECT_EQ(sparse->folderId(), QStringLiteral("Pq3mN8"));
}
