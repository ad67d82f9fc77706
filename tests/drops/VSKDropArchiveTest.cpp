/*
 * Writes a drop to its archive, reads it back and checks which fields survive, which are left out
 * and which archives are refused. filledDrop() gives values to archived and unarchived fields
 * alike, so both a lost field and one archived by mistake show up. The tests go either through
 * bytes, with toArchiveData() and fromArchiveData(), or through the map that toArchive() and
 * fromArchive() share. A newly archived key has to be added to the expected key list as well.
 */
#include "drops/DropsFixtures.h"
#include "drops/VSKDrop.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {
// Reads the milliseconds too. A mistyped text gives an invalid date, not an error.
QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).toUTC();
}

// Nearly every value differs from that of a new drop, since a field left at its default would look
// the same whether or not it was archived. Favourite is true and restricted false, so a mix-up of
// the two would be seen.
VSKDropRef filledDrop()
{
    const VSKDropRef drop = VSKDrop::create();
    drop->setHref(QUrl(QStringLiteral("https://kivra.example/api/items/Xy7")));
    drop->setPrivate(true);
    drop->setIsPasswordProtected(true);
    drop->setIsFavorite(true);
    drop->setIsRestricted(false);
    drop->setIsFailedUpload(true);
    drop->setOnboarding(true);
    drop->setSecurity(QVariantMap{{"sharing", "pw"}}); // not archived; before the expiry fields it sets
    drop->setName(QStringLiteral("Screen Recording 2024-05-01.mp4"));
    drop->setNumberOfViews(41);
    // The 250 milliseconds matter: an archive that kept whole seconds would give back 08:20:31.000
    // and fail the comparison.
    drop->setCreatedAt(utc("2024-05-01T08:20:31.250Z"));
    drop->setUpdatedAt(utc("2024-05-01T08:21:02.000Z"));
    drop->setExpiresAt(utc("2024-06-01T00:00:00.000Z"));
    drop->setExpiresAfterViews(5);
    drop->setFileURL(QUrl::fromLocalFile(QStringLiteral("/home/anna/Videos/rec one.mp4")));
    drop->setBookmarkURL(QUrl(QStringLiteral("https://example.org/article")));
    // The %20 here and the plain space in the file name above show whether links are escaped twice
    // or unescaped on the way.
    drop->setThumbnailURL(QUrl(QStringLiteral("https://cdn.kivra.example/thumbs/Xy7%20a.png")));
    drop->setShareApiURL(QUrl(QStringLiteral("https://kivra.example/api/items/Xy7/share")));
    drop->setPasswordURL(QUrl(QStringLiteral("https://kivra.example/api/items/Xy7/password")));
    drop->setStatsURL(QUrl(QStringLiteral("https://kivra.example/api/items/Xy7/stats")));
    drop->setFavoritesURL(QUrl(QStringLiteral("https://kivra.example/api/items/Xy7/favorite")));
    drop->setSecurityURL(QUrl(QStringLiteral("https://kivra.example/api/items/Xy7/security")));
    drop->setEmail(QStringLiteral("anna@example.com"));
    // The quote marks belong to the value and have to come back with it.
    drop->setEtag(QStringLiteral("\"9b2cf535f27731c974343645a3985328-3\""));
    drop->setDisabledBy(QStringLiteral("reply_limit"));
    // Not archived.
    drop->setSlug(QStringLiteral("Xy7"));
    drop->setUuid(QStringLiteral("01890a5d-ac96-774b-bcce-b302099a8057"));
    drop->setShareURL(QUrl(QStringLiteral("https://kivra.example/i/Xy7")));
    drop->setDirectURL(QUrl(QStringLiteral("https://cdn.kivra.example/f/Xy7.mp4")));
    drop->setDownloadURL(QUrl(QStringLiteral("https://cdn.kivra.example/f/Xy7.mp4")));
    drop->setUserID(77);
    drop->addCollection(VSKDrop::create());
    return drop;
}
} // namespace

TEST(VSKDropArchiveTest, ArchivedFieldsComeBackThroughTheArchiveData)
{
    const VSKDropRef original = filledDrop();
    // Going through bytes also tests how dates, links and numbers are written as text, which the
    // map alone would not.
    const VSKDropRef copy = VSKDrop::fromArchiveData(original->toArchiveData());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->href(), original->href());
    EXPECT_TRUE(copy->isPrivate());
    EXPECT_TRUE(copy->isPasswordProtected());
    EXPECT_TRUE(copy->isFavorite());
    EXPECT_FALSE(copy->isRestricted());
    EXPECT_TRUE(copy->isFailedUpload());
    EXPECT_TRUE(copy->onboarding());
    EXPECT_EQ(copy->name(), original->name());
    EXPECT_EQ(copy->numberOfViews(), 41u);
    EXPECT_EQ(copy->createdAt(), original->createdAt()); // to the millisecond
    EXPECT_EQ(copy->updatedAt(), original->updatedAt());
    EXPECT_EQ(copy->expiresAt(), original->expiresAt());
    EXPECT_EQ(copy->expiresAfterViews(), 5);
    // Runs the same comparison over eight link getters. The links in filledDrop() all differ, so
    // one stored under another's key is caught, and the printed link tells which was lost.
    for (const auto getter :
         {&VSKDrop::fileURL, &VSKDrop::bookmarkURL, &VSKDrop::thumbnailURL, &VSKDrop::shareApiURL,
          &VSKDrop::passwordURL, &VSKDrop::statsURL, &VSKDrop::favoritesURL, &VSKDrop::securityURL})
        EXPECT_EQ(((*copy).*getter)(), ((*original).*getter)())
            << ((*original).*getter)().toString().toStdString();
    EXPECT_EQ(copy->email(), original->email());
    EXPECT_EQ(copy->etag(), original->etag());
    EXPECT_EQ(copy->disabledBy(), original->disabledBy());

    // These were all set on the original, so default values here mean the archive left them out.
    EXPECT_TRUE(copy->slug().isNull());
    EXPECT_TRUE(copy->uuid().isNull());
    EXPECT_TRUE(copy->shareURL().isEmpty());
    EXPECT_TRUE(copy->directURL().isEmpty());
    EXPECT_TRUE(copy->downloadURL().isEmpty());
    EXPECT_EQ(copy->userID(), 0u);
    // The privacy dictionary is lost, but the expiry date and view limit checked above return
    // through keys of their own.
    EXPECT_FALSE(copy->security());
    EXPECT_TRUE(copy->collections().isEmpty());
}

TEST(VSKDropArchiveTest, TheArchiveHoldsExactlyTheArchiveKeys)
{
    const QStringList keys = filledDrop()->toArchive().keys();
    // QVariantMap gives its keys in sorted order, so this list must be sorted as well, with $
    // before the letters. Some keys differ from their getters: favoriteURL belongs to
    // favoritesURL() and private to isPrivate().
    const QStringList expected = {
        "$class",      "bookmarkURL",       "createdAt",  "disabledBy",          "email",
        "etag",        "expiresAfterViews", "expiresAt",  "favoriteURL",         "fileURL",
        "href",        "isFailedUpload",    "isFavorite", "isPasswordProtected", "isRestricted",
        "name",        "numberOfViews",     "onboarding", "passwordURL",         "private",
        "securityURL", "shareApiURL",       "statsURL",   "thumbnailURL",        "updatedAt"};
    // Joined into one text, so a failure prints both lists in full.
    EXPECT_EQ(keys.join(u','), expected.join(u','));
}

TEST(VSKDropArchiveTest, FavouriteAndRestrictedKeepTheirOwnValues)
{
    // The two mixed pairs do the work: with equal values, swapped keys or one shared key would go
    // unnoticed.
    for (const bool favorite : {false, true}) {
        for (const bool restricted : {false, true}) {
            const VSKDropRef drop = VSKDrop::create();
            drop->setIsFavorite(favorite);
            drop->setIsRestricted(restricted);
            const VSKDropRef copy = VSKDrop::fromArchive(drop->toArchive());
            ASSERT_TRUE(copy);
            EXPECT_EQ(copy->isFavorite(), favorite) << favorite << restricted;
            EXPECT_EQ(copy->isRestricted(), restricted) << favorite << restricted;
        }
    }
}

TEST(VSKDropArchiveTest, AnArchiveOfAnotherClassOrWithWronglyTypedValuesIsRefused)
{
    const QVariantMap good = filledDrop()->toArchive();
    // Copies the good archive on each call, so a case has just one wrong entry and a refusal can
    // be put down to it. insert() replaces a key that is there and adds one that is not.
    auto with = [&good](const char* key, const QVariant& value) {
        QVariantMap archive = good;
        archive.insert(QString::fromLatin1(key), value);
        return archive;
    };
    QVariantMap unlabelled = good;
    unlabelled.remove(QStringLiteral("$class"));
    // One bad entry refuses the whole archive; the field is not quietly set to a default. Types
    // are not converted either: a view limit of "5" as text fails although 5 as a number is fine.
    const std::pair<QVariantMap, const char*> cases[] = {
        {unlabelled, "no class"},
        {with("$class", "VeskDropExpiration"), "another class"},
        {with("isFavorite", "yes"), "flag as text"},
        {with("name", 12), "name as number"},
        {with("createdAt", "last tuesday"), "unreadable date"},
        {with("numberOfViews", -1), "negative count"},
        {with("numberOfViews", 2.5), "fractional count"},
        {with("expiresAfterViews", "5"), "view limit as text"},
        {with("fileURL", 5), "link as number"},
        {with("thumbnailURL", "https://cdn.kivra.example/a b.png"), "malformed link"},
        {with("href", QVariantList{}), "href as list"},
    };
    for (const auto& [archive, label] : cases)
        EXPECT_FALSE(VSKDrop::fromArchive(archive)) << label;

    // The first text lacks its closing brace; the second is valid JSON but not an object.
    EXPECT_FALSE(VSKDrop::fromArchiveData("{\"$class\": \"VSKDrop\""));
    EXPECT_FALSE(VSKDrop::fromArchiveData("[]"));
    // Keys that are not archived are ignored.
    EXPECT_TRUE(VSKDrop::fromArchive(with("slug", QVariantList{})));
}
