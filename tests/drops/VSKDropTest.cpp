/*
 * Checks how a drop record is filled from the service's JSON and how it behaves afterwards. The
 * dictionary tests build a record, read it back through the accessors and compare missing, null
 * and oddly typed values with the fallback each field gives. The reader's key path and number
 * conversions are also tested directly, since they show the same leniency. Further tests cover the
 * expiry fields, folder names, validity, equality and description. The last group watches upload
 * notices through an observer and then runs several threads against one record, so it needs a Qt
 * application whose main thread can process events.
 */
#include "drops/VSKDrop.h"
#include "drops/DropsFixtures.h"
#include "drops/ExpiresAfterViews.h"
#include "drops/VeskDictionaryReader.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using F = DropsFixtures;

namespace {
// Full encoding keeps a space visible as %20, so a wrongly encoded link shows up in the
// comparison. An empty QUrl gives an empty string, which lets callers check for "no link" with the
// same helper.
QString encoded(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).toUTC();
}

// ASSERT_ macros leave the function with a bare return, which a function returning a drop cannot
// do, so the check here is an EXPECT_.
VSKDropRef fromMap(const QVariantMap& dictionary)
{
    const VSKDropRef drop = VSKDrop::initWithDictionary(dictionary);
    EXPECT_TRUE(drop);
    return drop;
}
} // namespace

TEST(VSKDropTest, AServiceItemFillsTheRecord)
{
    const VSKDropRef drop = VSKDrop::fromJSONObject(F::fullDrop());
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->name(), QStringLiteral("Screenshot 2024-05-01 at 10.20.30 AM.png"));
    EXPECT_EQ(drop->slug(), QStringLiteral("Xy7kQ2"));
    EXPECT_EQ(drop->uuid(), QStringLiteral("01890a5d-ac96-774b-bcce-b302099a8057"));
    EXPECT_EQ(drop->disabledBy(), QStringLiteral("")); // null in the answer
    EXPECT_EQ(drop->createdAt(), utc("2024-05-01T08:20:31.000Z"));
    EXPECT_EQ(drop->updatedAt(), utc("2024-05-01T08:21:02.000Z"));
    EXPECT_EQ(encoded(drop->shareURL()), QStringLiteral("https://kivra.example/i/Xy7kQ2"));
    EXPECT_EQ(encoded(drop->thumbnailURL()),
              QStringLiteral("https://cdn.kivra.example/thumbs/Xy7kQ2/Screenshot%202024-05-01.png"));
    const QString content = QStringLiteral(
        "https://cdn.kivra.example/items/Xy7kQ2/Screenshot%202024-05-01%20at%2010.20.30%20AM.png");
    EXPECT_EQ(encoded(drop->directURL()), content);
    // Direct and download links both come from the one content address. They part only for
    // playlists, as ContentAddressGivesDirectAndDownloadLinks shows.
    EXPECT_EQ(encoded(drop->downloadURL()), content);
    EXPECT_EQ(drop->numberOfViews(), 12u);
    EXPECT_TRUE(drop->isFavorite());
    EXPECT_FALSE(drop->onboarding());
    EXPECT_TRUE(drop->isRestricted());
    EXPECT_EQ(drop->etag(), QStringLiteral("\"9b2cf535f27731c974343645a3985328\""));
    EXPECT_EQ(drop->retentionPolicy(), 2592000);
    // The dictionary is optional and is dereferenced on the next line, so its absence has to stop
    // the test here.
    ASSERT_TRUE(drop->security());
    EXPECT_EQ(drop->security()->value(QStringLiteral("sharing")), QStringLiteral("pw"));
    EXPECT_EQ(drop->expiresAfterViews(), 7); // the text "7"
    EXPECT_FALSE(drop->expiresAt().isValid());
    EXPECT_TRUE(drop->dropsInCollection().isEmpty());

    // first() needs a non-empty list, hence the fatal check.
    ASSERT_EQ(drop->collections().size(), 1);
    const VSKDropRef collection = drop->collections().first();
    EXPECT_TRUE(collection->isCollection());
    EXPECT_EQ(collection->name(), QStringLiteral("Design review"));
    EXPECT_EQ(collection->slug(), QStringLiteral("c-101"));
    EXPECT_EQ(collection->createdAt(), utc("2024-04-02T09:00:00.000Z"));
    EXPECT_TRUE(drop->isValid());
}

TEST(VSKDropTest, MissingKeysGiveEmptyTextsAndZeroesNeverAbsentLists)
{
    // QVariant::fromValue(nullptr) is what Qt's JSON conversion yields for a JSON null, so
    // created_at is present but null while the other fields are missing altogether.
    const VSKDropRef drop = fromMap({{"slug", "Ab1"}, {"created_at", QVariant::fromValue(nullptr)}});
    // QString's == treats null and empty as equal, so only isNull() can show that a missing name
    // became an empty text rather than a null one.
    EXPECT_FALSE(drop->name().isNull());
    EXPECT_TRUE(drop->name().isEmpty());
    EXPECT_FALSE(drop->uuid().isNull());
    EXPECT_TRUE(drop->uuid().isEmpty());
    // Without a uuid the folder name falls back to the slug.
    EXPECT_EQ(drop->folderId(), QStringLiteral("Ab1"));
    EXPECT_EQ(drop->email(), QStringLiteral(""));
    // Unlike name and uuid, an absent etag stays null.
    EXPECT_TRUE(drop->etag().isNull());
    EXPECT_FALSE(drop->createdAt().isValid());
    EXPECT_TRUE(drop->shareURL().isEmpty());
    EXPECT_TRUE(drop->thumbnailURL().isEmpty());
    EXPECT_TRUE(drop->directURL().isEmpty());
    EXPECT_TRUE(drop->downloadURL().isEmpty());
    EXPECT_EQ(drop->numberOfViews(), 0u);
    EXPECT_EQ(drop->userID(), 0u);
    EXPECT_FALSE(drop->isFavorite() || drop->isRestricted() || drop->onboarding() || drop->isCollection());
    // This tests whether the optional holds a value: a policy of 0 would count as present and fail
    // here.
    EXPECT_FALSE(drop->retentionPolicy());
    EXPECT_FALSE(drop->security());
    EXPECT_TRUE(drop->collections().isEmpty());
    EXPECT_TRUE(drop->dropsInCollection().isEmpty());
}

// An address already holding %20 must not become %2520, and a raw space must become %20. A
// playlist keeps its direct link but offers no download, even with ?token=1 behind the ending. An
// address with the broken escape %zz gives neither link.
TEST(VSKDropTest, ContentAddressGivesDirectAndDownloadLinks)
{
    struct Case
    {
        const char* content;
        const char* direct;   // nullptr: none
        const char* download; // nullptr: none
    };
    const Case cases[] = {
        {"https://cdn.kivra.example/f/my%20file.png", "https://cdn.kivra.example/f/my%20file.png",
         "https://cdn.kivra.example/f/my%20file.png"},
        {"https://cdn.kivra.example/f/my file.png", "https://cdn.kivra.example/f/my%20file.png",
         "https://cdn.kivra.example/f/my%20file.png"},
        {"https://cdn.kivra.example/live/rec.m3u8", "https://cdn.kivra.example/live/rec.m3u8", nullptr},
        {"https://cdn.kivra.example/live/rec.m3u8?token=1", "https://cdn.kivra.example/live/rec.m3u8?token=1",
         nullptr},
        {"https://cdn.kivra.example/f/a%zz.png", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const VSKDropRef drop = fromMap({{"content_url", QString::fromUtf8(c.content)}});
        // A nullptr in the table becomes a null QString, which equals the empty string encoded()
        // returns for an empty link.
        EXPECT_EQ(encoded(drop->directURL()), c.direct ? QString::fromUtf8(c.direct) : QString())
            << c.content;
        EXPECT_EQ(encoded(drop->downloadURL()), c.download ? QString::fromUtf8(c.download) : QString())
            << c.content;
    }
}

TEST(VSKDropTest, PlaylistNamesBecomeMP4Names)
{
    // The last row shows that .m3u8 need not be the ending: its presence in notes.m3u8.txt is
    // enough, and then the final extension, .txt, is the one replaced by .mp4.
    const std::pair<const char*, const char*> cases[] = {
        {"Recording 2024-05-01.m3u8", "Recording 2024-05-01.mp4"},
        {"Recording.mov", "Recording.mov"},
        {"notes.m3u8.txt", "notes.m3u8.mp4"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(fromMap({{"name", name}})->name(), QString::fromUtf8(expected)) << name;
}

// The service's values are read leniently and never take the record down.
TEST(VSKDropTest, ValuesOfUnexpectedKindsAreReadSafely)
{
    const QVariantMap dictionary{
        {"name", 1234},
        {"slug", QVariantMap{{"a", 1}}},
        {"view_counter", "-5"},
        {"val", -1},
        {"favorite", "true"},
        {"onboarding", 0},
        {"has_security", "no"},
        {"security", "pw"},
        {"items", "not a list"},
        {"collections",
         QVariantList{1, "two", QVariantMap{{"id", 12}, {"name", QVariant::fromValue(nullptr)}}}},
        {"organization", "acme"},
    };
    const VSKDropRef drop = fromMap(dictionary);
    EXPECT_EQ(drop->name(), QStringLiteral("1234"));
    EXPECT_EQ(drop->slug(), QStringLiteral(""));
    // Negative counts end at 0. Converting -5 straight to an unsigned type would give an enormous
    // view count.
    EXPECT_EQ(drop->numberOfViews(), 0u);
    EXPECT_EQ(drop->userID(), 0u);
    EXPECT_TRUE(drop->isFavorite());
    EXPECT_FALSE(drop->onboarding());
    EXPECT_FALSE(drop->isRestricted());
    // The text "pw" is no dictionary, so the record has no security at all rather than an empty
    // dictionary.
    EXPECT_FALSE(drop->security());
    EXPECT_TRUE(drop->dropsInCollection().isEmpty());
    EXPECT_FALSE(drop->retentionPolicy());
    // Of the three entries, 1 and "two" are skipped because they are not dictionaries. The third
    // becomes a collection, its numeric id 12 serving as the slug "12".
    ASSERT_EQ(drop->collections().size(), 1);
    EXPECT_EQ(drop->collections().first()->slug(), QStringLiteral("12"));
    // A collection's null name stays null, whereas the drop's own missing name is read as an empty
    // text.
    EXPECT_TRUE(drop->collections().first()->name().isNull());
}

TEST(VSKDropTest, NestedItemsBecomeTheCollectionsDropsInOrder)
{
    const QVariantMap dictionary{
        {"slug", "c-7"},
        {"items", QVariantList{QVariantMap{{"slug", "one"}}, QVariant::fromValue(nullptr),
                               QVariantMap{{"slug", "two"}}}},
    };
    const QList<VSKDropRef> drops = fromMap(dictionary)->dropsInCollection();
    // The null between the two items is dropped without leaving a gap, so "two" moves up to index
    // 1.
    ASSERT_EQ(drops.size(), 2);
    EXPECT_EQ(drops[0]->slug(), QStringLiteral("one"));
    EXPECT_EQ(drops[1]->slug(), QStringLiteral("two"));
}

TEST(VSKDropTest, RetentionPolicyIsReadLevelByLevel)
{
    const QVariant null = QVariant::fromValue(nullptr);
    // The value sits at organization, preferences, items_retention. Each row after the first
    // breaks that path at some level with a null, a missing key or a text, and the result must be
    // "no policy", never 0.
    const std::pair<QVariant, std::optional<qint64>> cases[] = {
        {QVariantMap{{"preferences", QVariantMap{{"items_retention", 30}}}}, 30},
        {QVariantMap{{"preferences", QVariantMap{{"items_retention", null}}}}, std::nullopt},
        {QVariantMap{{"preferences", QVariantMap{}}}, std::nullopt},
        {QVariantMap{{"preferences", null}}, std::nullopt},
        {QVariantMap{{"preferences", "weekly"}}, std::nullopt},
        {QVariantMap{}, std::nullopt},
        {null, std::nullopt},
    };
    for (const auto& [organization, expected] : cases)
        EXPECT_EQ(fromMap({{"organization", organization}})->retentionPolicy(), expected)
            << organization.toString().toStdString();
}

// Both readers walk the same path and differ only when it leads nowhere: one gives an invalid
// QVariant, the other an empty text. Only dictionaries are walked, so list.a finds nothing
// although the list's one element has the key a.
TEST(VeskDictionaryReaderTest, KeyPathsGiveNothingOrTheEmptyTextForMissingAndNullLevels)
{
    const QVariant null = QVariant::fromValue(nullptr);
    const QVariantMap dictionary{
        {"name", "clip.mov"},
        {"gone", null},
        {"organization", QVariantMap{{"preferences", QVariantMap{{"items_retention", 30}}}, {"owner", null}}},
        {"text", "plain"},
        {"list", QVariantList{QVariantMap{{"a", 1}}}},
    };
    const std::pair<const char*, QVariant> cases[] = {
        {"name", QStringLiteral("clip.mov")},
        {"organization.preferences.items_retention", 30},
        {"missing", QVariant()},
        {"gone", QVariant()},
        {"gone.deeper", QVariant()},
        {"organization.owner.name", QVariant()},
        {"organization.missing.items_retention", QVariant()},
        {"text.length", QVariant()},
        {"list.a", QVariant()},
        {"", QVariant()},
    };
    for (const auto& [path, expected] : cases) {
        const QString keyPath = QString::fromLatin1(path);
        EXPECT_EQ(VeskDictionaryReader::vsk_nonNullValueForKeyPath(dictionary, keyPath), expected) << path;
        const QVariant nonNil = VeskDictionaryReader::vsk_nonNilValueForKeyPath(dictionary, keyPath);
        // The expected value is derived from the same table: a valid entry must come back
        // unchanged, an invalid one as the empty text.
        EXPECT_EQ(nonNil, expected.isValid() ? expected : QVariant(QStringLiteral(""))) << path;
    }
}

// The integer reading takes what it can: 2.9 is cut to 2, "  42 views" gives 42, and twenty nines
// stop at the largest qint64. The exact reading accepts only a whole number, so all three give
// nothing there, while -3.0 passes as -3. Truth differs by kind: the number -3.0 is true but the
// text "-7" is false, and "yes" is true although its integer is 0.
TEST(VeskDictionaryReaderTest, ConversionsFollowTheOlderRecordsReading)
{
    const std::tuple<QVariant, qint64, bool, std::optional<qint64>> cases[] = {
        // value, integerValue, boolValue, exactIntegerValue
        {12, 12, true, 12},
        {2.9, 2, true, std::nullopt},
        {-3.0, -3, true, -3},
        {"42", 42, true, 42},
        {"  42 views", 42, true, std::nullopt},
        {"-7", -7, false, -7},
        {"none", 0, false, std::nullopt},
        {"-", 0, false, std::nullopt},
        {"99999999999999999999", std::numeric_limits<qint64>::max(), true, std::nullopt},
        {"yes", 0, true, std::nullopt},
        {"false", 0, false, std::nullopt},
        {true, 1, true, std::nullopt},
        {QVariant(), 0, false, std::nullopt},
        {QVariantList{1}, 0, false, std::nullopt},
    };
    for (const auto& [value, integer, flag, exact] : cases) {
        const std::string label = value.toString().toStdString();
        EXPECT_EQ(VeskDictionaryReader::integerValue(value), integer) << label;
        EXPECT_EQ(VeskDictionaryReader::boolValue(value), flag) << label;
        EXPECT_EQ(VeskDictionaryReader::exactIntegerValue(value), exact) << label;
    }
    EXPECT_EQ(VeskDictionaryReader::unsignedIntegerValue(-4), 0u);
}

TEST(VSKDropTest, PrivacyDictionaryDrivesTheExpiryFields)
{
    const VSKDropRef drop = VSKDrop::create();
    // The dictionary sets both expiry fields as a side effect, so neither has a setter call of its
    // own here.
    drop->setSecurity(QVariantMap{{"expires_at", "2024-06-01T12:00:00Z"}, {"expires_after_views", 3}});
    EXPECT_EQ(drop->expiresAt(), utc("2024-06-01T12:00:00Z"));
    EXPECT_EQ(drop->expiresAfterViews(), 3);

    // The view limit changes only for a whole number of 0 or more.
    const QVariant keeps[] = {
        -1, "abc", "", 2.5, QVariant::fromValue(nullptr), QVariant::fromValue(ExpiresAfterViews{})};
    for (const QVariant& views : keeps) {
        drop->setSecurity(
            QVariantMap{{"expires_at", "2024-06-01T12:00:00Z"}, {"expires_after_views", views}});
        EXPECT_EQ(drop->expiresAfterViews(), 3) << views.toString().toStdString();
    }
    // 0 is a real limit, not "none", and the text "0" is accepted for it. This dictionary has no
    // expires_at, so it also clears the time left by the loop, which is checked below.
    drop->setSecurity(QVariantMap{{"expires_after_views", "0"}});
    EXPECT_EQ(drop->expiresAfterViews(), 0);
    drop->setSecurity(QVariantMap{{"expires_after_views", QVariant::fromValue(ExpiresAfterViews{9})}});
    EXPECT_EQ(drop->expiresAfterViews(), 9);

    // The expiry time always follows the dictionary.
    EXPECT_FALSE(drop->expiresAt().isValid());
    drop->setSecurity(QVariantMap{{"expires_at", "2024-06-01T12:00:00Z"}});
    // An unreadable time clears the one set on the line before instead of leaving it in force.
    drop->setSecurity(QVariantMap{{"expires_at", "soon"}});
    EXPECT_FALSE(drop->expiresAt().isValid());
    drop->setSecurity(QVariantMap{{"expires_at", "2024-06-01T12:00:00Z"}});
    // Removing the dictionary clears the expiry time but not the view limit, which still holds the
    // 9 from the last valid value.
    drop->setSecurity(std::nullopt);
    EXPECT_FALSE(drop->expiresAt().isValid());
    EXPECT_FALSE(drop->security());
    EXPECT_EQ(drop->expiresAfterViews(), 9);
}

// Only the last path part of the uuid is used, so ../../.ssh gives .ssh. If that part is empty,
// "." or "..", or holds a null character, the slug is tried under the same rules: a/.. ends in
// "..", so Xy7 is taken. When neither is usable the result is an empty text, which callers have to
// treat as "no folder".
TEST(VSKDropTest, FolderIdNeverNamesAPlaceOutsideTheCache)
{
    struct Case
    {
        QString uuid;
        QString slug;
        QString folder;
    };
    const Case cases[] = {
        {"01890a5d-ac96-774b-bcce-b302099a8057", "Xy7", "01890a5d-ac96-774b-bcce-b302099a8057"},
        {"", "Xy7", "Xy7"},
        {QString(), "Xy7", "Xy7"},
        {"../../.ssh", "Xy7", ".ssh"},
        {"/etc/passwd", "Xy7", "passwd"},
        {"a/..", "Xy7", "Xy7"},
        {"..", "Xy7", "Xy7"},
        {"/", "Xy7", "Xy7"},
        {"", "..", ""},
        {"", ".", ""},
        {"", "dir/", ""},
        {"", QStringLiteral("x") + QChar(u'\0') + QStringLiteral("y"), ""},
        {QStringLiteral("u") + QChar(u'\0'), "Xy7", "Xy7"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const VSKDropRef drop = VSKDrop::create();
        drop->setUuid(c.uuid);
        drop->setSlug(c.slug);
        EXPECT_EQ(drop->folderId(), c.folder) << c.uuid.toStdString() << " / " << c.slug.toStdString();
    }
}

TEST(VSKDropTest, ValidityAndTypeTests)
{
    // The smallest set of keys that makes a valid drop. The checks below spoil one at a time: an
    // empty slug, a date that does not parse and a missing share link.
    const QVariantMap valid{{"slug", "Ab1"},
                            {"created_at", "2024-05-01T08:20:31Z"},
                            {"share_url", "https://kivra.example/i/Ab1"}};
    EXPECT_TRUE(fromMap(valid)->isValid());
    EXPECT_FALSE(fromMap(F::with(QJsonObject::fromVariantMap(valid), "slug", "").toVariantMap())->isValid());
    EXPECT_FALSE(
        fromMap(F::with(QJsonObject::fromVariantMap(valid), "created_at", "yesterday").toVariantMap())
            ->isValid());
    EXPECT_FALSE(
        fromMap(F::without(QJsonObject::fromVariantMap(valid), "share_url").toVariantMap())->isValid());

    struct Case
    {
        const char* name;
        bool image, video, gif, hls;
    };
    // Image and video endings match in any case, but the GIF test is case-sensitive: anim.GIF is
    // an image and not a gif. A bare "png" has no extension and so no type.
    const Case cases[] = {
        {"photo.PNG", true, false, false, false}, {"clip.mov", false, true, false, false},
        {"anim.gif", true, false, true, false},   {"anim.GIF", true, false, false, false},
        {"live.m3u8", false, true, false, true},  {"notes.txt", false, false, false, false},
        {"png", false, false, false, false},      {"", false, false, false, false},
    };
    for (const Case& c : cases) {
        const VSKDropRef drop = VSKDrop::create();
        // The name is set directly because reading it from a dictionary would turn live.m3u8 into
        // live.mp4, and the HLS row would then test nothing.
        drop->setName(QString::fromUtf8(c.name));
        EXPECT_EQ(drop->isImage(), c.image) << c.name;
        EXPECT_EQ(drop->isVideo(), c.video) << c.name;
        EXPECT_EQ(drop->isGif(), c.gif) << c.name;
        EXPECT_EQ(drop->isHLSStream(), c.hls) << c.name;
    }
}

TEST(VSKDropTest, EqualityNeedsTheSameObjectOrTheSameHrefAndSlug)
{
    const QVariantMap dictionary = F::fullDrop().toVariantMap();
    const VSKDropRef first = fromMap(dictionary);
    const VSKDropRef second = fromMap(dictionary);
    // Identity is enough on its own: the drop equals itself even without an href.
    EXPECT_TRUE(first->isEqualToDrop(first.get()));
    EXPECT_FALSE(first->isEqualToDrop(second.get())); // neither has an href
    EXPECT_FALSE(first->isEqualToDrop(nullptr));

    const QUrl href(QStringLiteral("https://kivra.example/api/items/Xy7kQ2"));
    first->setHref(href);
    // An href on one side only is not a match.
    EXPECT_FALSE(first->isEqualToDrop(second.get()));
    second->setHref(href);
    EXPECT_TRUE(first->isEqualToDrop(second.get()));
    // Drops that compare equal must hash alike, or a hashed container would miss one when looking
    // for the other.
    EXPECT_EQ(first->hash(), second->hash());
    second->setSlug(QStringLiteral("Other"));
    EXPECT_FALSE(first->isEqualToDrop(second.get()));
}

TEST(VSKDropTest, DescriptionNamesTheDrop)
{
    const VSKDropRef drop =
        fromMap({{"name", "clip.mov"}, {"slug", "Ab1"}, {"created_at", "2024-05-01T08:20:31Z"}});
    EXPECT_EQ(drop->description(), QStringLiteral("clip.mov - (Ab1, 2024-05-01 08:20:31 +0000)"));
    // A record from create() has null fields and prints (null) for each, unlike one read from a
    // dictionary, where a missing name is an empty text.
    EXPECT_EQ(VSKDrop::create()->description(), QStringLiteral("(null) - ((null), (null))"));
}

// Records each update notice together with the thread it arrived on. The two vectors grow in step,
// so an index refers to the same notice in both.
class VSKDropUploadStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_token = NotificationCenter::defaultCenter().addObserver(
            VSKDrop::VeskDropUpdatedNotification, [this](const Notification& notification) {
                m_objects.push_back(notification.object.value<VSKDropRef>());
                m_onMainThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
            });
    }
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(m_token); }

    NotificationCenter::Token m_token = 0;
    std::vector<VSKDropRef> m_objects;
    std::vector<bool> m_onMainThread;
};

TEST_F(VSKDropUploadStateTest, ProgressOfOneEndsTheUploadWithOneNotification)
{
    const VSKDropRef drop = VSKDrop::create();
    drop->setUploading(true);
    ASSERT_EQ(m_objects.size(), 1u);
    EXPECT_EQ(m_objects[0], drop);

    // Progress below 1 is stored without a notice, so the count stays at the one sent when the
    // upload began.
    drop->setUploadProgress(0.99);
    EXPECT_TRUE(drop->uploading());
    EXPECT_EQ(m_objects.size(), 1u);

    // Reaching 1 also switches uploading off, and that change is what sends the second notice.
    drop->setUploadProgress(1.0);
    EXPECT_FALSE(drop->uploading());
    EXPECT_EQ(drop->uploadProgress(), 1.0);
    EXPECT_EQ(m_objects.size(), 2u);

    // Uploading is already false, so nothing changes and nothing is announced.
    drop->setUploading(false);
    EXPECT_EQ(m_objects.size(), 2u);
}

TEST_F(VSKDropUploadStateTest, AChangeOnAnotherThreadIsAnnouncedOnTheMainThread)
{
    const VSKDropRef drop = VSKDrop::create();
    std::thread worker([drop] { drop->setUploading(true); });
    // The main thread handles no events while it waits here, so the worker must not wait for the
    // notice to be delivered: that would deadlock.
    worker.join();
    // qWaitFor runs the event loop, which the notice needs to reach the main thread. It returns as
    // soon as one has arrived and gives up after 5000 ms.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !m_objects.empty(); }, 5000));
    ASSERT_EQ(m_objects.size(), 1u);
    EXPECT_EQ(m_objects[0], drop);
    EXPECT_TRUE(m_onMainThread[0]);
}

// Readers on one thread and writers on others: every read sees a whole value.
TEST(VSKDropTest, AccessorsAreIndivisibleAcrossThreads)
{
    const VSKDropRef drop = VSKDrop::create();
    // Two names of clearly different length, so a read that mixed old and new parts would match
    // neither.
    const QString names[] = {QStringLiteral("first name.png"),
                             QStringLiteral("a much longer second name.mov")};
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w) {
        // w is captured by value because the loop changes it while earlier writers are still
        // running.
        writers.emplace_back([&, w] {
            for (int i = 0; i < 20000; ++i) {
                // The offset w makes writers 0 and 1 pick opposite names for the same i, so the
                // value keeps changing between them.
                drop->setName(names[(i + w) % 2]);
                // Both sharing values are two characters long, so the reader can recognise a
                // damaged one by its length alone.
                drop->setSecurity(QVariantMap{{"sharing", i % 2 ? "pw" : "oe"}, {"expires_after_views", i}});
                drop->addCollection(VSKDrop::create());
            }
        });
    }
    std::thread reader([&] {
        while (!stop) {
            const QString name = drop->name();
            // An empty name is allowed because the reader may run before the first setName().
            if (!name.isEmpty() && name != names[0] && name != names[1])
                ++torn;
            const auto security = drop->security();
            if (security && security->value(QStringLiteral("sharing")).toString().size() != 2)
                ++torn;
            // The result is not needed. The call makes reading the list compete with the writers'
            // addCollection().
            drop->collections();
        }
    });
    for (auto& writer : writers)
        writer.join();
    // Set only once the writers have finished, so the reader can overlap with their whole run.
    stop = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    // 3 writers with 20000 additions each make 60000. A smaller number would mean that two
    // simultaneous additions overwrote each other.
    EXPECT_EQ(drop->collections().size(), 60000);
}
