// The cached first page of drops: one file per user, written whole, readable
// by its owner only, without passwords, and a damaged file never hurts.
#include "service/FirstPageDropsCache.h"
#include "service/DropServiceFixture.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {
// Builds a drop with the fields a page is decoded from. An item holding just a slug is refused as
// a decode error, as a later test shows, so the helper fills in the rest and tests take away or
// add what they need.
QJsonObject dropJson(const QString& slug, const QJsonValue& security = QJsonValue::Null)
{
    return {{"slug", slug},
            {"name", slug + ".png"},
            {"created_at", "2026-01-01T10:00:00.000Z"},
            {"updated_at", "2026-01-01T10:00:00.000Z"},
            {"view_counter", 0},
            {"remote_url", "https://kivra.example/d/" + slug},
            {"source", "desktop"},
            {"thumbnail_url", "https://kivra.example/thumbnails/" + slug},
            {"collections", QJsonArray{}},
            {"favorite", false},
            {"share_url", "https://kivra.example/d/" + slug},
            {"security", security},
            {"user_id", 7}};
}

QByteArray page(const QJsonArray& drops)
{
    return QJsonDocument(drops).toJson();
}

// What a test compares to tell whether a file was rewritten in place or replaced. As created it
// stands for a file that isn't there.
struct FileState
{
    bool exists = false;
    mode_t mode = 0;
    // Belongs to the file itself, not to its name: writing into an existing file keeps it, putting
    // another file under the same name changes it.
    ino_t inode = 0;
};

FileState stateOf(const QString& path)
{
    // The word struct is needed because stat is also the name of the function called below. The
    // empty braces zero the structure.
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    // The mask drops the file type bits, so a regular file with mode 0100600 is compared as plain
    // 0600.
    return {true, mode_t(info.st_mode & 07777), info.st_ino};
}

// Hidden and system entries are listed too, so a leftover temporary file can't go unnoticed. Names
// come sorted, which lets the tests compare whole lists.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// For the tests of the cache alone, which don't derive from the service fixture. Inside the
// service tests the fixture's own slugsOf is found first.
QStringList slugsOf(const QList<VSKDropRef>& drops)
{
    QStringList slugs;
    for (const auto& drop : drops)
        slugs << drop->slug();
    return slugs;
}
} // namespace

// These tests work on the cache directly, in a new folder per test and without the service. A page
// goes in as the raw JSON bytes of a list and comes back as decoded drops. Between the two, the
// tests look at the file itself: its bytes, mode, inode and neighbours. Further down, a second
// class runs the client's own cache operations against the local service, where the answers to
// page requests fill the files.
class FirstPageDropsCacheTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp(); // empties the temporary folder: make ours after it
        m_folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_folder->isValid());
    }
    QString folder() const { return m_folder->path(); }
    // Each call makes a new object on the same folder, so a page that is read back can't come from
    // a member of the object that wrote it.
    FirstPageDropsCache cache() const { return FirstPageDropsCache(folder()); }
    // Needs a user id the cache accepts, since the path is read without a check. A file that can't
    // be opened gives empty bytes.
    QByteArray bytesOf(const QString& user) const
    {
        QFile file(*cache().pathForUser(user));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
};

TEST_F(FirstPageDropsCacheTest, PagesAreReadBackPerUser)
{
    ASSERT_TRUE(cache().write("1234", page({dropJson("a"), dropJson("b")})));
    ASSERT_TRUE(cache().write("99", page({dropJson("z")})));
    EXPECT_EQ(*cache().pathForUser("1234"), folder() + "/1234.json");
    EXPECT_EQ(slugsOf(cache().read("1234")), (QStringList{"a", "b"}));
    EXPECT_EQ(slugsOf(cache().read("99")), QStringList{"z"});
    EXPECT_TRUE(cache().read("5").isEmpty());
    // The listing proves that writing left no helper files behind, and that reading for user 5,
    // who has no page, didn't create one.
    EXPECT_EQ(entriesOf(folder()), (QStringList{"1234.json", "99.json"}));
}

// Passwords are taken out at any depth: directly in a drop's security, in a drop nested in a list,
// and in an object within an object. The key has to match exactly, and its neighbours stay.
TEST_F(FirstPageDropsCacheTest, PasswordsNeverReachTheFile)
{
    const QJsonObject security{{"password", "s3cret"}, {"sharing", "pw"}};
    QJsonObject nested = dropJson("a", security);
    nested.insert("items", QJsonArray{dropJson("c", QJsonObject{{"password", "inner"}})});
    nested.insert("extra", QJsonObject{{"deep", QJsonObject{{"password", "x"}, {"kept", 1}}}});
    nested.insert("passwords", "kept: only the key \"password\" goes");
    ASSERT_TRUE(cache().write("1", page({nested, dropJson("b")})));

    const QByteArray stored = bytesOf("1");
    EXPECT_FALSE(stored.contains("s3cret"));
    EXPECT_FALSE(stored.contains("inner"));
    // The text stored under "passwords" mentions the word in quotes, but JSON writes those as \"
    // and so a backslash stands before the closing quote. This search therefore matches a key and
    // not that text.
    EXPECT_FALSE(stored.contains("\"password\""));
    const QJsonArray read = QJsonDocument::fromJson(stored).array();
    ASSERT_EQ(read.size(), 2);
    const QJsonObject first = read.first().toObject();
    EXPECT_EQ(first.value("security").toObject(), QJsonObject({{"sharing", "pw"}}));
    // Once its single key is gone the object stays, empty, instead of being removed.
    EXPECT_EQ(first.value("items").toArray().first().toObject().value("security").toObject(), QJsonObject());
    EXPECT_EQ(first.value("extra").toObject(), QJsonObject({{"deep", QJsonObject{{"kept", 1}}}}));
    EXPECT_TRUE(first.contains("passwords"));
    const auto drops = cache().read("1");
    ASSERT_EQ(drops.size(), 2);
    EXPECT_EQ(drops.first()->security().value_or(QVariantMap()).value("sharing").toString(), "pw");
    EXPECT_EQ(drops.first()->security().value_or(QVariantMap()).value("password").toString(), "");

    // Only lists of drops are stored.
    EXPECT_FALSE(FirstPageDropsCache::withoutPasswords(R"({"password": "x"})"));
    // Bytes that don't parse are refused, and so is valid JSON whose top level is an object.
    // write() goes through the same refusal and must not leave a file.
    EXPECT_FALSE(FirstPageDropsCache::withoutPasswords("not json"));
    EXPECT_FALSE(cache().write("2", R"({"password": "x"})"));
    EXPECT_FALSE(QFile::exists(folder() + "/2.json"));
}

// A page is put in place as a new file, not written into the old one. The test starts from a file
// that others may read, to show that its mode isn't carried over.
TEST_F(FirstPageDropsCacheTest, EachWriteReplacesTheFileWholeForTheOwnerOnly)
{
    const QString path = folder() + "/1.json";
    {
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("old");
    }
    // Set explicitly, because the mode of a newly created file depends on the umask of the
    // process.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    const FileState before = stateOf(path);

    ASSERT_TRUE(cache().write("1", page({dropJson("a")})));
    const FileState first = stateOf(path);
    EXPECT_EQ(first.mode, mode_t(0600));
    // A new file took the old one's place, so a reader sees one or the other.
    EXPECT_NE(first.inode, before.inode);

    ASSERT_TRUE(cache().write("1", page({dropJson("b")})));
    const FileState second = stateOf(path);
    EXPECT_EQ(second.mode, mode_t(0600));
    // Compared with the file just replaced and not with the one before it, as the system may use
    // the number of a deleted file again.
    EXPECT_NE(second.inode, first.inode);
    EXPECT_EQ(slugsOf(cache().read("1")), QStringList{"b"});
    EXPECT_EQ(entriesOf(folder()), QStringList{"1.json"});
}

// Three ways a write can fail: a folder occupies the file's name, the target folder is missing, or
// the system stops the write midway. In each the result is false and the folder's listing is
// unchanged.
TEST_F(FirstPageDropsCacheTest, AWriteThatCannotFinishLeavesNoPartialFile)
{
    LogCapture log;
    // The file's place is taken by a folder: nothing is written beside it.
    ASSERT_TRUE(QDir(folder()).mkdir("1.json"));
    EXPECT_FALSE(cache().write("1", page({dropJson("a")})));
    EXPECT_EQ(entriesOf(folder()), QStringList{"1.json"});
    EXPECT_TRUE(QFileInfo(folder() + "/1.json").isDir());
    EXPECT_TRUE(cache().read("1").isEmpty());
    // A failed write is logged with the user it was for, besides being returned as false.
    EXPECT_FALSE(log.startingWith("[cache] first page of drops of user 1 not written").isEmpty());

    // A folder that is missing is not made.
    EXPECT_FALSE(FirstPageDropsCache(folder() + "/missing").write("1", page({dropJson("a")})));
    EXPECT_FALSE(QFile::exists(folder() + "/missing"));

    // A write cut off half-way (the file size limit of the process) keeps the
    // earlier page as it was and leaves nothing beside it.
    ASSERT_TRUE(cache().write("2", page({dropJson("kept")})));
    const QByteArray earlier = bytesOf("2");
    const QByteArray larger = page({dropJson("new1"), dropJson("new2"), dropJson("new3")});
    // The page must be well above the 512 bytes allowed below, or the write would fit and nothing
    // would be cut off.
    ASSERT_GT(larger.size(), 1024);
    // Declared outside the block so that the result is checked after the limit is lifted. A
    // failing check under the limit could find its own output cut short.
    bool written = true;
    {
        // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
        // the write fail with an error that the cache can handle.
        const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        rlimit small = previous;
        // Only the soft limit is lowered. The hard one stays as it was, so the process can raise
        // its limit again without special rights.
        small.rlim_cur = 512;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        written = cache().write("2", larger);
        ::setrlimit(RLIMIT_FSIZE, &previous);
        ::signal(SIGXFSZ, previousHandler);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(bytesOf("2"), earlier);
    EXPECT_EQ(slugsOf(cache().read("2")), QStringList{"kept"});
    // The entry 1.json is the folder made at the start; 2.json is the page that was kept.
    EXPECT_EQ(entriesOf(folder()), (QStringList{"1.json", "2.json"}));
}

// A page is taken whole or not at all: one drop without its slug makes the cache ignore the good
// drop beside it too.
TEST_F(FirstPageDropsCacheTest, DamagedFilesReadAsNoDrops)
{
    QJsonObject noSlug = dropJson("a");
    noSlug.remove("slug");
    const struct
    {
        const char* name;
        // The binary row passes its length of 5 because its first byte is zero, and as a plain C
        // string it would be empty.
        QByteArray contents;
    } rows[] = {
        {"empty", ""},
        {"no JSON", "<html>"},
        {"cut short", page({dropJson("a")}).left(40)},
        {"an object", QJsonDocument(dropJson("a")).toJson()},
        {"a drop without its slug", page({dropJson("b"), noSlug})},
        {"a drop of the wrong kind", "[1, 2, 3]"},
        {"binary", QByteArray("\x00\xff\xfe[{", 5)},
    };
    for (const auto& row : rows) {
        // A new capture for each row, so that the count of one below belongs to this row.
        LogCapture log;
        QFile file(folder() + "/7.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << row.name;
        file.write(row.contents);
        // Closing flushes the bytes to disk. Without it the cache could read the file before the
        // contents are there.
        file.close();
        EXPECT_TRUE(cache().read("7").isEmpty()) << row.name;
        EXPECT_EQ(log.startingWith("[cache] first page of drops of user 7 ignored").size(), 1) << row.name;
    }
    // No page yet is no damage: nothing is logged.
    LogCapture quiet;
    EXPECT_TRUE(cache().read("8").isEmpty());
    EXPECT_TRUE(quiet.startingWith("[cache]").isEmpty());
}

// An id becomes a file name, so one that could point elsewhere has no path, and writing and
// reading both refuse it. For example "../1" would otherwise end up as 1.json in the parent
// folder, which the last check looks for.
TEST_F(FirstPageDropsCacheTest, UserIdsNameOneFileInTheFolder)
{
    // The last id contains a zero character, at which system calls would end the name, so the rest
    // of it would be lost.
    for (const QString& id :
         {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../1"), QStringLiteral("a/b"),
          QStringLiteral("a\\b"), QStringLiteral("a") + QChar(0)}) {
        EXPECT_FALSE(cache().pathForUser(id)) << id.toStdString();
        EXPECT_FALSE(cache().write(id, page({dropJson("a")}))) << id.toStdString();
        EXPECT_TRUE(cache().read(id).isEmpty()) << id.toStdString();
    }
    // Hidden names count here: an empty id turned into ".json" would be seen.
    EXPECT_TRUE(entriesOf(folder()).isEmpty());
    EXPECT_TRUE(entriesOf(QFileInfo(folder()).path()).contains(QFileInfo(folder()).fileName()));
    EXPECT_FALSE(QFile::exists(QFileInfo(folder()).path() + "/1.json"));
}

// The client's cache operations against the local service.
class FirstPageDropsServiceTest : public DropServiceFixture
{
};

// The page handed to the caller keeps the password while the stored copy lacks it, so the same
// drop differs between the two. The drop with the password is seeded last and therefore comes
// first in the list.
TEST_F(FirstPageDropsServiceTest, TheFirstPageIsCachedForTheSignedInUser)
{
    seedDrops({{"count", 2}});
    seedDrop({{"name", "secret.png"}, {"security", QJsonObject{{"sharing", "pw"}, {"password", "s3cret"}}}});

    DropsOutcome first;
    client().userDrops(false, false, first.completion());
    ASSERT_TRUE(first.wait());
    ASSERT_TRUE(first.value());
    ASSERT_EQ(first.value()->size(), 3);
    EXPECT_EQ(first.value()->first()->security().value_or(QVariantMap()).value("password").toString(),
              "s3cret");
    // Checked right after the completion without polling: the file has to be in place by the time
    // the caller gets the page.
    EXPECT_EQ(stateOf(cacheFile(userId)).mode, mode_t(0600));
    EXPECT_FALSE(cacheBytes(userId).contains("s3cret"));

    std::optional<QList<DropRecord>> cached;
    client().readStaticDropsForUser(userId,
                                    [&cached](QList<DropRecord> drops, std::optional<PlatformError> error) {
                                        EXPECT_FALSE(error);
                                        cached = drops;
                                    });
    ASSERT_TRUE(cached); // before the read returned
    EXPECT_EQ(slugsOf(*cached), slugsOf(*first.value()));
    EXPECT_EQ(cached->first()->security().value_or(QVariantMap()).value("sharing").toString(), "pw");
    EXPECT_EQ(cached->first()->security().value_or(QVariantMap()).value("password").toString(), "");

    // Another user gets a file of their own; the first one's stays.
    const QString firstUser = userId;
    const QByteArray firstPage = cacheBytes(firstUser);
    const QJsonObject other = signInNewUser({});
    // Seeding and the cache paths go by userId, so it has to follow the sign-in. Left alone, the
    // next drops would be seeded for the first user.
    userId = QString::number(other.value("id").toInt());
    const QJsonArray theirs = seedDrops();
    DropsOutcome theirPage;
    client().userDrops(false, false, theirPage.completion());
    ASSERT_TRUE(theirPage.wait());
    EXPECT_EQ(cacheBytes(firstUser), firstPage);
    QList<DropRecord> read;
    client().readStaticDrops(
        userId, [&read](QList<DropRecord> drops, std::optional<PlatformError>) { read = drops; });
    EXPECT_EQ(slugsOf(read), slugsOf(theirs));
    // Reading goes by the id given, not by who is signed in. The first user's three drops can
    // still be read now.
    client().readStaticDrops(
        firstUser, [&read](QList<DropRecord> drops, std::optional<PlatformError>) { read = drops; });
    EXPECT_EQ(read.size(), 3);
}

TEST_F(FirstPageDropsServiceTest, PagesThatAreNotCached)
{
    seedDrops({{"count", 12}});
    // A later page, and a first page that failed, leave the file as it was.
    DropsOutcome first;
    client().userDrops(false, false, first.completion());
    ASSERT_TRUE(first.wait());
    // An absent file also reads as empty bytes. Without the check below, the later comparisons
    // could pass with no cache at all.
    const QByteArray cached = cacheBytes(userId);
    ASSERT_FALSE(cached.isEmpty());
    DropsOutcome second;
    client().userDrops(false, true, second.completion());
    ASSERT_TRUE(second.wait());
    ASSERT_EQ(second.value().value_or(QList<DropRecord>()).size(), 2);
    // The status is 200, so the failure comes from decoding: the item has a slug but lacks other
    // fields. The page must be decoded before it may replace the stored one.
    rawNext("/api/v4/items", 200, R"([{"slug": "broken"}])");
    DropsOutcome broken;
    client().userDrops(false, false, broken.completion());
    ASSERT_TRUE(broken.wait());
    EXPECT_EQ(broken.domain(), "Kivra.APIError.decodeError");
    EXPECT_EQ(cacheBytes(userId), cached);

    // Signed out: nothing is written for anyone.
    QFile::remove(cacheFile(userId));
    signOut();
    DropsOutcome signedOut;
    client().userDrops(false, false, signedOut.completion());
    ASSERT_TRUE(signedOut.wait());
    // The whole folder is searched, since without a user there is no file name to look for. The
    // earlier file was removed, so a page found here would be a new one.
    EXPECT_TRUE(entriesOf(cacheFolder()).filter(".json").isEmpty());
}

// The refresh has no completion, so its end is seen from outside: the file appears, the service
// has recorded the request, or the client has no jobs left. It asks for six drops, not the list's
// ten, so two of the eight seeded stay out.
TEST_F(FirstPageDropsServiceTest, TheBackgroundRefreshFetchesSixDrops)
{
    const QJsonArray seeded = seedDrops({{"count", 8}});
    client().cachePage1Drops();
    ASSERT_TRUE(QTest::qWaitFor([this] { return QFile::exists(cacheFile(userId)); }, 20000));
    QList<DropRecord> read;
    client().readStaticDrops(
        userId, [&read](QList<DropRecord> drops, std::optional<PlatformError>) { read = drops; });
    EXPECT_EQ(slugsOf(read), slugsOf(seeded).mid(0, 6));
    const QJsonObject request = onlyRequest("/api/v4/items");
    EXPECT_EQ(ownQueryOf(request), (QList<std::pair<QString, QString>>{
                                       {"page", "0"}, {"per_page", "6"}, {"width", "64"}, {"height", "64"}}));
    // The paging of the drops list is not touched.
    EXPECT_EQ(client().pageForDrops(), -1);

    // A refused refresh leaves the page as it was.
    const QByteArray cached = cacheBytes(userId);
    failNext("/api/v4/items", 500);
    client().cachePage1Drops();
    // The file can't signal the end here because it must not change. The test waits first for the
    // request to arrive, then for the client to finish with it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return recorded("/api/v4/items").size() == 2; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return client().manager().jobCount() == 0; }, 10000));
    QTest::qWait(200); // a late write of the refused answer would come now
    EXPECT_EQ(cacheBytes(userId), cached);

    // Signed out: nothing is asked for.
    signOut();
    client().cachePage1Drops();
    QTest::qWait(150);
    EXPECT_EQ(recorded("/api/v4/items").size(), 2);
    EXPECT_EQ(client().manager().jobCount(), 0);
}

// Here the list hands over a page it already has, as raw bytes. Writing reports nothing back, so
// the result is seen by reading.
TEST_F(FirstPageDropsServiceTest, PagesWrittenByTheDropsList)
{
    const QJsonArray seeded = seedDrops({{"count", 2}});
    client().writeStaticDropsForUser(userId, QJsonDocument(seeded).toJson());
    QList<DropRecord> read;
    int calls = 0;
    client().readStaticDropsForUser(userId, [&](QList<DropRecord> drops, std::optional<PlatformError> error) {
        EXPECT_FALSE(error);
        read = drops;
        ++calls;
    });
    // Checked without waiting: the read ran its completion once, before returning.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(slugsOf(read), slugsOf(seeded));
    EXPECT_EQ(stateOf(cacheFile(userId)).mode, mode_t(0600));

    // Bytes that aren't a list of drops are dropped without an error to the caller, and the page
    // stored before stays readable.
    client().writeStaticDrops(userId, "not a page");
    client().readStaticDrops(
        userId, [&read](QList<DropRecord> drops, std::optional<PlatformError>) { read = drops; });
    EXPECT_EQ(slugsOf(read), slugsOf(seeded));
}
