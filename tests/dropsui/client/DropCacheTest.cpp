/*
 * Exercises the cache of drop files on disk without a service: where a drop's file is placed, when
 * it counts as cached and as valid, how files from an earlier layout or under an earlier name are
 * taken over, and how paths are held inside the cache folders. Other tests read a video's length
 * from movie bytes built by hand and turn a just uploaded file into the cache file in the
 * background. For the upload tests the shared cache services are swapped for a wrapper that counts
 * whole-file copies and can hold them back, and the previous services are put back at the end.
 */
#include "drops/ConfinedPath.h"
#include "drops/DropCacheServices.h"
#include "drops/MediaDuration.h"
#include "drops/UploadedDropCache.h"
#include "drops/VSKDrop.h"
#include "dropsui/client/VeskFileMD5.h"
#include "dropsui/client/VeskSaveToDiskController.h"
#include "foundation/VeskPath.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <QtTest/QTest>

#include <atomic>

#include <gtest/gtest.h>

namespace {
QString md5Hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// The storage's checksum of data sent in one part of a multipart upload.
QString onePartChecksum(const QByteArray& data)
{
    // A multipart checksum is the MD5 of the parts' binary digests joined together, then a dash
    // and the number of parts. For one part that is the MD5 of a single 16-byte digest with "-1"
    // after it, so it differs from the plain MD5 of the same data.
    return md5Hex(QCryptographicHash::hash(data, QCryptographicHash::Md5)) + QStringLiteral("-1");
}

// The slug and the UUID are separate because either can name the drop's folder. Most tests pass an
// empty UUID, and the folder is then named by the slug.
VSKDropRef dropWith(const QString& slug, const QString& uuid, const QString& name, const QString& etag = {})
{
    VSKDropRef drop = VSKDrop::create();
    drop->setSlug(slug);
    drop->setUuid(uuid);
    drop->setName(name);
    drop->setEtag(etag);
    return drop;
}

QString dragging()
{
    return VeskPath::draggingCacheDirectory();
}

// A box of the ISO base media format.
QByteArray box(const char* type, const QByteArray& payload)
{
    // The big-endian size counts the 8 bytes of size and type as well, so a box with an empty
    // payload has size 8. The type has to have at least four characters, as four are read from it.
    QByteArray size(4, '\0');
    qToBigEndian<quint32>(quint32(8 + payload.size()), size.data());
    return size + QByteArray(type, 4) + payload;
}

// Builds a movie header in which only the version, the time scale and the duration carry values.
// Version 1 stores times and duration in 64 bits and version 0 in 32, so the time scale lies 20
// bytes into the payload in version 1 and 12 bytes in version 0.
QByteArray movieHeader(int version, quint32 timescale, quint64 duration)
{
    QByteArray payload(1, char(version));
    payload += QByteArray(3, '\0');
    if (version == 1) {
        // Two 8-byte fields, the creation and modification times; version 0 below has two of 4
        // bytes.
        payload += QByteArray(16, '\0');
        QByteArray numbers(12, '\0');
        qToBigEndian<quint32>(timescale, numbers.data());
        qToBigEndian<quint64>(duration, numbers.data() + 4);
        payload += numbers;
    } else {
        payload += QByteArray(8, '\0');
        QByteArray numbers(8, '\0');
        qToBigEndian<quint32>(timescale, numbers.data());
        // Version 0 has room for 32 bits, so a longer duration would be cut off and needs version
        // 1.
        qToBigEndian<quint32>(quint32(duration), numbers.data() + 4);
        payload += numbers;
    }
    // The 80 zero bytes take the place of the remaining fields, from the playback rate to the next
    // track number, and bring a version 0 box to its standard 108 bytes.
    return box("mvhd", payload + QByteArray(80, '\0'));
}

// A large media box written with a 64-bit size, before the movie box.
// Cache services whose whole-file copy waits until released (10 s at most)
// and says on which thread it ran; the rest goes to the installed services.
class HeldCopyServices : public DropCacheServices
{
public:
    // Wraps the services in force, so that everything but the copy works as usual. inner may be
    // null: the forwarding methods then do nothing, or answer that there is no checksum.
    explicit HeldCopyServices(std::shared_ptr<const DropCacheServices> inner) : m_inner(std::move(inner)) {}

    std::optional<QString> fileMD5(const QUrl& file, const QString& etag) const override
    {
        return m_inner ? m_inner->fileMD5(file, etag) : std::nullopt;
    }
    void saveDropToCache(const VSKDropRef& drop) const override
    {
        if (m_inner)
            m_inner->saveDropToCache(drop);
    }
    bool copyFile(const QString& from, const QString& to, QString* error) const override
    {
        // Counted before the wait, so a test can see that a copy has begun while it is still held.
        copies.fetch_add(1);
        copiedOnMainThread = Dispatch::isMainThread();
        // Uses up one permit, so one release() lets one copy through. The result is ignored: after
        // 10 seconds without a permit the copy goes ahead, and a failed test does not block the
        // queue for good.
        release.tryAcquire(1, 10000);
        // QFile::copy() does not overwrite, so a target that already exists gives false and the
        // error text.
        const bool copied = QFile::copy(from, to);
        if (!copied && error)
            *error = QStringLiteral("copy failed");
        return copied;
    }
    void rememberChecksum(const QUrl& file, const QString& etag) const override
    {
        if (m_inner)
            m_inner->rememberChecksum(file, etag);
    }

    // Mutable because the methods of the interface are const. The counter and the flag are atomic
    // as they are written where the copy runs and read by the test on the main thread.
    mutable QSemaphore release;
    mutable std::atomic<int> copies{0};
    mutable std::atomic<bool> copiedOnMainThread{false};

private:
    std::shared_ptr<const DropCacheServices> m_inner;
};

// The slugs of the drops whose caching finished, as the main thread heard of
// them while it lived.
class CachingFinished
{
public:
    CachingFinished()
        : m_token(NotificationCenter::defaultCenter().addObserver(
              DropCacheServices::VeskCachingFinishedNotification, [this](const Notification& n) {
                  // Skipping other threads means that contains() turning true also shows the
                  // notification came on the main thread. It also keeps the list to one thread, so
                  // it needs no lock.
                  if (Dispatch::isMainThread())
                      m_slugs << n.object.value<VSKDropRef>()->slug();
              }))
    {
    }
    ~CachingFinished() { NotificationCenter::defaultCenter().removeObserver(m_token); }
    // The handler holds the address of this object, and the destructor removes the token; a copy
    // would have no handler of its own and would remove the same token again.
    CachingFinished(const CachingFinished&) = delete;
    CachingFinished& operator=(const CachingFinished&) = delete;

    bool contains(const QString& slug) const { return m_slugs.contains(slug); }

private:
    QStringList m_slugs;
    NotificationCenter::Token m_token;
};

QByteArray largeMediaData(qint64 bytes)
{
    QByteArray head(16, '\0');
    // A 32-bit size of 1 says that the real size follows the type as 64 bits, which makes the
    // header 16 bytes long: 1, "mdat", then the total. For 100000 bytes of data the total written
    // is 100016.
    qToBigEndian<quint32>(1, head.data());
    head.replace(4, 4, "mdat");
    qToBigEndian<quint64>(quint64(16 + bytes), head.data() + 8);
    return head + QByteArray(bytes, '\x55');
}
} // namespace

class DropCacheTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        VeskSaveToDiskController::sharedController(); // connects the record's cache services
    }
};

TEST_F(DropCacheTest, CacheFileLiesInTheDropsFolderUnderItsName)
{
    struct Case
    {
        const char* label;
        QString slug, uuid, name;
        bool failedUpload;
        QString expected; // relative to its base folder; empty: no cache file
    };
    // The rows also settle what goes first: the UUID before the slug. Names and folder ids are cut
    // to their last component, so "../../etc" becomes "etc", while ".." or a name ending in a
    // slash leaves nothing that could name a file.
    const Case cases[] = {
        {"uuid names the folder", "s1", "u-1", "shot.png", false, "u-1/shot.png"},
        {"empty uuid falls back to the slug", "s1", "", "shot.png", false, "s1/shot.png"},
        {"live stream caches as mp4", "s1", "", "live.m3u8", false, "s1/live.mp4"},
        {"no name", "s1", "", "", false, "s1/dropNameMising"},
        {"failed upload", "", "u-2", "movie.mov", true, "u-2/movie.mov"},
        {"no slug and no uuid", "", "", "shot.png", false, ""},
        {"name reduced to its last component", "s1", "", "../../x", false, "s1/x"},
        {"name that is no file name", "s1", "", "..", false, ""},
        {"name ending in a slash", "s1", "", "a/", false, ""},
        {"name with a NUL", "s1", "", QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"), false, ""},
        {"folder id of ..", "", "..", "shot.png", false, ""},
        {"folder id with a path", "", "../../etc", "shot.png", false, "etc/shot.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestEnvironment::wipeFolders();
        const VSKDropRef drop = dropWith(c.slug, c.uuid, c.name);
        drop->setIsFailedUpload(c.failedUpload);
        // Failed uploads have a base folder of their own, so the same relative path is expected
        // under a different root.
        const QString base = c.failedUpload ? VeskPath::failedUploadsDirectory() : dragging();
        LogCapture log;
        const QUrl url = drop->prepareCacheURL();
        // A drop without a usable path has to say so in the log, and both cache queries must
        // answer no for the empty URL.
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(url.isEmpty()) << url.toString().toStdString();
            EXPECT_FALSE(log.startingWith(QStringLiteral("[Files] ")).isEmpty());
            EXPECT_FALSE(drop->isCached());
            EXPECT_FALSE(drop->isValidCache());
            continue;
        }
        EXPECT_EQ(url.toLocalFile(), base + u'/' + c.expected);
        // Asking for the URL makes the drop's folder but not the file, which is why the drop is
        // not cached until the file is written below.
        EXPECT_TRUE(QFileInfo(QFileInfo(url.toLocalFile()).path()).isDir()) << "the drop's folder is made";
        EXPECT_FALSE(drop->isCached());
        TestFiles::write(url.toLocalFile(), "x");
        EXPECT_TRUE(drop->isCached());
    }
    // Nothing was made outside the cache folders.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(dragging()).path() + QStringLiteral("/x")));
}

TEST_F(DropCacheTest, CachedAtTheLocalURLWhenOneIsSet)
{
    const VSKDropRef drop = dropWith("s1", "", "shot.png");
    const QString elsewhere = dragging() + QStringLiteral("/s1/other.png");
    // The local URL names a different file in the same folder, one that does not exist yet.
    // Creating first the default file and then this one shows which of the two is looked at.
    drop->setLocalURL(QUrl::fromLocalFile(elsewhere));
    EXPECT_FALSE(drop->isCached());
    TestFiles::write(drop->prepareCacheURL().toLocalFile(), "x");
    EXPECT_FALSE(drop->isCached()) << "only the local URL counts once it is set";
    TestFiles::write(elsewhere, "x");
    EXPECT_TRUE(drop->isCached());
}

TEST_F(DropCacheTest, ValidatesAgainstTheChecksumWithOrWithoutQuotes)
{
    const QByteArray data = "the drop's bytes";
    struct Case
    {
        const char* label;
        QString etag;
        bool valid;
    };
    // Quotes around a checksum are accepted, since HTTP sends an ETag that way. A checksum that is
    // absent or has an unknown form makes the cache invalid; it is not taken as having nothing to
    // compare.
    const Case cases[] = {
        {"bare digest", md5Hex(data), true},
        {"quoted digest", QLatin1Char('"') + md5Hex(data) + QLatin1Char('"'), true},
        {"multipart form of one part",
         md5Hex(QCryptographicHash::hash(data, QCryptographicHash::Md5)) + QStringLiteral("-1"), true},
        {"other digest", md5Hex("other"), false},
        {"checksum of the wrong length", QStringLiteral("0123"), false},
        {"multipart with zero parts", md5Hex(data) + QStringLiteral("-0"), false},
        {"no checksum", QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestEnvironment::wipeFolders();
        const VSKDropRef drop = dropWith("s1", "", "a.txt", c.etag);
        TestFiles::write(drop->prepareCacheURL().toLocalFile(), data);
        LogCapture log;
        EXPECT_EQ(drop->isValidCache(), c.valid);
        // The message is expected whenever the answer is no, also for a drop without a checksum.
        EXPECT_EQ(log.has(QStringLiteral("MD5 doesn't match: a.txt"), spdlog::level::info), !c.valid);
        EXPECT_EQ(TestFiles::read(drop->prepareCacheURL().toLocalFile()), data)
            << "validation never changes the file";
    }
}

TEST_F(DropCacheTest, TidyingMovesEarlierLayoutFilesAndAdoptsRenamedOnes)
{
    const QByteArray data = "cached bytes";
    const QString etag = md5Hex(data);

    // A file left directly in the dragging cache moves into the drop's folder.
    VSKDropRef drop = dropWith("s1", "", "shot.png", etag);
    TestFiles::write(dragging() + QStringLiteral("/shot.png"), data);
    // The call tidies the folder before it judges the file, so it is this line that moves shot.png
    // into s1.
    EXPECT_TRUE(drop->isValidCache());
    EXPECT_FALSE(QFileInfo::exists(dragging() + QStringLiteral("/shot.png")));
    EXPECT_EQ(TestFiles::read(dragging() + QStringLiteral("/s1/shot.png")), data);

    // When the folder already holds the file, the earlier copy is deleted.
    TestFiles::write(dragging() + QStringLiteral("/shot.png"), "stale");
    // The file in the drop's folder wins although the two differ: "stale" is thrown away and does
    // not replace the good bytes.
    drop->cleanFolderFile();
    EXPECT_FALSE(QFileInfo::exists(dragging() + QStringLiteral("/shot.png")));
    EXPECT_EQ(TestFiles::read(dragging() + QStringLiteral("/s1/shot.png")), data);

    // Renamed on the service: the file under the old name is found by its
    // checksum and takes the new name; other files stay.
    TestFiles::write(dragging() + QStringLiteral("/s1/unrelated.txt"), "unrelated");
    drop->setName(QStringLiteral("renamed.png"));
    // No renamed.png exists at this point. The call goes through the s1 folder, finds that
    // shot.png has the drop's checksum and renames it; unrelated.txt has another checksum and is
    // passed over.
    EXPECT_TRUE(drop->isValidCache());
    EXPECT_EQ(TestFiles::read(dragging() + QStringLiteral("/s1/renamed.png")), data);
    EXPECT_FALSE(QFileInfo::exists(dragging() + QStringLiteral("/s1/shot.png")));
    EXPECT_TRUE(QFileInfo::exists(dragging() + QStringLiteral("/s1/unrelated.txt")));

    // Without a checksum nothing is adopted.
    drop->setName(QStringLiteral("again.png"));
    // With the checksum gone nothing tells which file in the folder is the drop's, so renamed.png
    // has to keep its name and not become again.png.
    drop->setEtag(QString());
    drop->cleanFolderFile();
    EXPECT_TRUE(QFileInfo::exists(dragging() + QStringLiteral("/s1/renamed.png")));
}

TEST_F(DropCacheTest, HostileNamesAndLinksNeverReachOutsideTheCache)
{
    const QString outside = QDir(TestEnvironment::root()).filePath(QStringLiteral("outside"));
    TestFiles::write(outside + QStringLiteral("/victim.png"), "victim");
    const QByteArray data = "cached";

    // The drop's folder is a link to a folder outside the cache.
    ASSERT_TRUE(QDir().mkpath(dragging()));
    ASSERT_TRUE(QFile::link(outside, dragging() + QStringLiteral("/linked")));
    // The file behind the link has exactly the name and the checksum this drop expects, so neither
    // can be the reason for turning it down. What has to count is that the folder leads out of the
    // cache.
    const VSKDropRef linked = dropWith("linked", "", "victim.png", md5Hex("victim"));
    LogCapture log;
    EXPECT_TRUE(linked->prepareCacheURL().isEmpty());
    EXPECT_FALSE(linked->isValidCache());
    EXPECT_FALSE(
        linked->removeFromCache(QUrl::fromLocalFile(dragging() + QStringLiteral("/linked/victim.png"))));
    EXPECT_TRUE(log.has(QStringLiteral("[removeFromCache] error: "), spdlog::level::err));

    // A name that climbs out stays a name inside the drop's folder.
    const VSKDropRef climbing = dropWith("s2", "", "../../outside/victim.png", md5Hex(data));
    TestFiles::write(dragging() + QStringLiteral("/victim.png"),
                     data); // earlier layout under the reduced name
    // One call does it all: the name is reduced to victim.png, the file of the earlier layout is
    // found under it and moved to s2, and its checksum is compared.
    EXPECT_TRUE(climbing->isValidCache());
    EXPECT_EQ(climbing->prepareCacheURL().toLocalFile(), dragging() + QStringLiteral("/s2/victim.png"));
    EXPECT_TRUE(climbing->removeFromCache(climbing->prepareCacheURL()));

    // The file outside must still have its content and be alone in its folder, so nothing was
    // removed, replaced or added there.
    EXPECT_EQ(TestFiles::read(outside + QStringLiteral("/victim.png")), "victim");
    EXPECT_EQ(QDir(outside).entryList(QDir::Files), QStringList{"victim.png"});
}

TEST_F(DropCacheTest, RemovingFromTheCacheClearsTheLocalURL)
{
    const VSKDropRef drop = dropWith("s1", "", "a.txt");
    const QUrl file = drop->prepareCacheURL();
    TestFiles::write(file.toLocalFile(), "x");
    drop->setLocalURL(file);
    // Deleting the file that the local URL names also empties that URL, so the drop does not go on
    // pointing at a file that is gone.
    EXPECT_TRUE(drop->removeFromCache(file));
    EXPECT_FALSE(QFileInfo::exists(file.toLocalFile()));
    EXPECT_TRUE(drop->localURL().isEmpty());

    // Nothing there: clear already, the local URL is left as it is.
    drop->setLocalURL(file);
    EXPECT_TRUE(drop->removeFromCache(file));
    EXPECT_EQ(drop->localURL(), file);

    // A file outside the cache folders is refused.
    const QString outside = QDir(TestEnvironment::root()).filePath(QStringLiteral("keep.txt"));
    TestFiles::write(outside, "keep");
    EXPECT_FALSE(drop->removeFromCache(QUrl::fromLocalFile(outside)));
    EXPECT_TRUE(QFileInfo::exists(outside));
}

TEST_F(DropCacheTest, VideoDurationComesFromTheCachedMovie)
{
    struct Case
    {
        const char* label;
        QString name;
        QByteArray bytes;
        float expected; // -1: left as it was
    };
    // The length is given because the zero bytes in the middle would end a plain C string after
    // "isom". The 12 bytes are the brand, its version and one compatible brand.
    const QByteArray type = box("ftyp", QByteArray("isom\0\0\0\0isom", 12));
    // The length is cut to whole seconds: 12999 / 1000 gives 12, not 13. The version 1 row gives
    // 600 * 3601 / 600 = 3601, once the reader has stepped over the media box with its 64-bit size
    // and the empty trak box. In the row with left(40) the moov box still claims 116 bytes while
    // 40 are there. A time scale of 0 cannot be divided by, so it has to be refused.
    const Case cases[] = {
        {"version 0 header", "clip.mp4", type + box("moov", movieHeader(0, 1000, 12999)), 12},
        {"version 1 header after large media data", "clip.mov",
         type + largeMediaData(100000) + box("moov", box("trak", {}) + movieHeader(1, 600, 600ull * 3601)),
         3601},
        {"not a movie", "clip.mp4", "plain text", -1},
        {"no time scale", "clip.mp4", type + box("moov", movieHeader(0, 0, 100)), -1},
        {"box larger than the file", "clip.mp4", type + box("moov", movieHeader(0, 1000, 5000)).left(40), -1},
        {"not a video name", "clip.txt", type + box("moov", movieHeader(0, 1000, 12999)), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestEnvironment::wipeFolders();
        const VSKDropRef drop = dropWith("s1", "", c.name);
        // Set to a value no movie gives, so that "left as it was" can be told from a length of 0.
        drop->setVideoDuration(-1);
        TestFiles::write(drop->prepareCacheURL().toLocalFile(), c.bytes);
        // The file has to be written before this point: no separate call starts the reading, so
        // the length must come from setting the local URL or from asking for the duration.
        drop->setLocalURL(drop->prepareCacheURL());
        EXPECT_EQ(drop->videoDuration(), c.expected);
    }
}

TEST_F(DropCacheTest, ConfinementComparesWholeCanonicalComponents)
{
    const QString root = TestEnvironment::root();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/cache/a")));
    // The name begins with the letters of the cache folder's own name, so comparing the paths as
    // plain text would take it for something inside.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/cache-evil")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/cache-evil"), root + QStringLiteral("/cache/out")));
    // The target does not exist, so nobody can say where a path through this link would end; it
    // has to count as outside.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/nowhere"), root + QStringLiteral("/cache/dangling")));
    const QString cache = root + QStringLiteral("/cache");
    struct Case
    {
        QString path;
        bool inside;      // followed to the end
        bool entryInside; // the entry itself
    };
    // The cache folder does not count as lying inside itself, so it cannot be taken for one of its
    // own entries. In the last row a/missing does not exist, yet its ".." parts still have to be
    // worked out: they lead from missing to a, to cache, to the root, and the path ends at x
    // beside the cache.
    const Case cases[] = {
        {cache + QStringLiteral("/a/file"), true, true},
        {cache + QStringLiteral("/a/new/deeper"), true, true},
        {cache + QStringLiteral("/a/../a/file"), true, true},
        {cache, false, false},
        {cache + QStringLiteral("-evil/file"), false, false},
        {cache + QStringLiteral("/a/../../cache-evil"), false, false},
        {cache + QStringLiteral("/out/file"), false, false},
        {cache + QStringLiteral("/out"), false, true}, // the link itself may be removed
        {cache + QStringLiteral("/dangling/file"), false, false},
        {cache + QStringLiteral("/a/missing/../../../x"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(ConfinedPath::isInside(c.path, cache), c.inside);
        // The entry is judged by where its parent folder leads. For cache/out the parent is the
        // cache, so the link is an entry of it; for cache/out/file the parent is cache-evil, so
        // the file is not.
        EXPECT_EQ(ConfinedPath::isEntryInside(c.path, cache), c.entryInside);
    }
}

TEST_F(DropCacheTest, AnUploadedFileBecomesTheCacheFileAwayFromTheCallersThread)
{
    // Kept for two reasons: the wrapper passes calls on to it, and it is installed again at the
    // end, since the services are shared with the tests that follow.
    const auto installed = DropCacheServices::shared();
    const auto services = std::make_shared<HeldCopyServices>(installed);
    DropCacheServices::install(services);
    const CachingFinished finished;
    const QByteArray data(3 * 1024 * 1024, 'u');
    const QString source = QDir(TestEnvironment::root()).filePath(QStringLiteral("upload.mov"));
    TestFiles::write(source, data);

    // The copy the upload took when it began, under the upload's own name,
    // becomes the cache file under the drop's name: nothing is copied again.
    const VSKDropRef early = dropWith("u1", "", "Talk.mov", onePartChecksum(data));
    // The right bytes under the upload's name, in a folder where the drop is called Talk.mov: the
    // file can be recognised by its checksum but not by its name.
    TestFiles::write(dragging() + QStringLiteral("/u1/upload.mov"), data);
    UploadedDropCache::keep(early, QUrl::fromLocalFile(source));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.contains("u1"); }, 10000));
    // No copy, the bytes under the new name and the old name gone: together these show that the
    // file was renamed. The user's own file has to stay where it is.
    EXPECT_EQ(services->copies.load(), 0);
    EXPECT_EQ(early->localURL(), early->prepareCacheURL());
    EXPECT_EQ(TestFiles::read(dragging() + QStringLiteral("/u1/Talk.mov")), data);
    EXPECT_FALSE(QFileInfo::exists(dragging() + QStringLiteral("/u1/upload.mov")));
    EXPECT_EQ(TestFiles::read(source), data);

    // Without such a copy the file is copied whole, on the cache queue: the
    // caller goes on (its event loop runs) while the copy is held.
    const VSKDropRef late = dropWith("u2", "", "upload.mov", md5Hex(data));
    QElapsedTimer returned;
    returned.start();
    UploadedDropCache::keep(late, QUrl::fromLocalFile(source));
    // A copy made on the caller's thread would be held here for the full 10 seconds, as the permit
    // is released further down. That is well over the 5 seconds allowed, so the two cases cannot
    // be confused.
    EXPECT_LT(returned.elapsed(), 5000) << "keep waited for the copy";
    ASSERT_TRUE(QTest::qWaitFor([&] { return services->copies.load() == 1; }, 10000));
    bool ranMeanwhile = false;
    // A timer fires only when the event loop runs, so the flag shows that the main thread is free
    // while the copy waits.
    QTimer::singleShot(0, [&ranMeanwhile] { ranMeanwhile = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ranMeanwhile; }, 5000));
    // Has to be checked before the permit is released, while the copy cannot have ended.
    EXPECT_FALSE(finished.contains("u2"));
    EXPECT_FALSE(services->copiedOnMainThread.load());
    services->release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.contains("u2"); }, 10000));
    EXPECT_EQ(TestFiles::read(dragging() + QStringLiteral("/u2/upload.mov")), data);
    EXPECT_EQ(late->localURL(), late->prepareCacheURL());

    DropCacheServices::install(installed);
}

TEST_F(DropCacheTest, AnUploadedFileIsKnownByItsContentNotItsSize)
{
    const auto installed = DropCacheServices::shared();
    const auto services = std::make_shared<HeldCopyServices>(installed);
    services->release.release(100); // copies go through at once
    DropCacheServices::install(services);
    const CachingFinished finished;
    const QByteArray data(64 * 1024, 'u');
    const QByteArray other(data.size(), 'x'); // the same size, other bytes
    const QString source = QDir(TestEnvironment::root()).filePath(QStringLiteral("upload.mov"));
    TestFiles::write(source, data);

    struct Case
    {
        const char* name;
        QString etag;
        QStringList impostors; // same-size files of other content in the drop's folder
        bool uploadersCopy;    // the copy taken when the upload began, as upload.mov
        int copies;            // whole copies from the source
    };
    // An impostor named Talk.mov lies at the very path of the cache file and has to be replaced;
    // one named a-other.mov stands beside it and must not be picked. A whole copy is needed where
    // the folder does not already hold the right bytes, hence 0 with the uploader's copy and 1
    // without it.
    const Case cases[] = {
        {"another file under the drop's name", md5Hex(data), {"Talk.mov"}, false, 1},
        {"another file beside the upload's copy", md5Hex(data), {"a-other.mov"}, true, 0},
        {"both, checked against a multipart checksum",
         onePartChecksum(data),
         {"Talk.mov", "a-other.mov"},
         false,
         1},
        {"no checksum: the source's bytes decide", QString(), {"a-other.mov"}, true, 0},
    };
    int slug = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row has a slug of its own, from s1 to s4, and so a folder of its own. An ending
        // announced for an earlier row cannot satisfy the wait of a later one.
        const QString id = QStringLiteral("s%1").arg(++slug);
        const VSKDropRef drop = dropWith(id, "", "Talk.mov", c.etag);
        const QString folder = dragging() + QLatin1Char('/') + id;
        for (const QString& name : c.impostors)
            TestFiles::write(folder + QLatin1Char('/') + name, other);
        if (c.uploadersCopy)
            TestFiles::write(folder + QStringLiteral("/upload.mov"), data);
        // The counter runs on over all rows, so each row compares the difference.
        const int copiesBefore = services->copies.load();

        UploadedDropCache::keep(drop, QUrl::fromLocalFile(source));
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.contains(id); }, 10000));
        const QString cached = folder + QStringLiteral("/Talk.mov");
        EXPECT_EQ(TestFiles::read(cached), data);
        EXPECT_EQ(services->copies.load() - copiesBefore, c.copies);
        EXPECT_EQ(drop->localURL(), QUrl::fromLocalFile(cached));
        if (!c.etag.isEmpty()) {
            // What is recorded as checked holds the upload.
            EXPECT_TRUE(VeskFileMD5::hasVerifiedEtag(c.etag, QUrl::fromLocalFile(cached)));
        }
        for (const QString& name : c.impostors) {
            // An impostor under the drop's own name was replaced and now holds the right bytes.
            // The others must be untouched and must not be recorded as verified.
            if (name != QLatin1String("Talk.mov")) {
                EXPECT_EQ(TestFiles::read(folder + QLatin1Char('/') + name), other);
                EXPECT_FALSE(VeskFileMD5::hasVerifiedEtag(c.etag, QUrl::fromLocalFile(folder + '/' + name)));
            }
        }
    }

    // A cache file whose source changed after the upload is not recorded as
    // holding the drop: the cache check judges it later.
    const VSKDropRef changed = dropWith("s9", "", "Talk.mov", md5Hex(other));
    UploadedDropCache::keep(changed, QUrl::fromLocalFile(source));
    // The ending is announced for this drop too: a checksum that does not match holds back the
    // record, not the cache file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.contains("s9"); }, 10000));
    EXPECT_FALSE(VeskFileMD5::hasVerifiedEtag(
        md5Hex(other), QUrl::fromLocalFile(dragging() + QStringLiteral("/s9/Talk.mov"))));

    DropCacheServices::install(installed);
}
