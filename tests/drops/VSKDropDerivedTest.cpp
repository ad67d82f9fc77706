// Answers derived from a drop: ownership, addresses, type tests, expiry texts.
#include "drops/VSKDrop.h"
#include "foundation/AccountStatus.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {
// The account the ownership tests compare against: the id as text, which isMyDrop() has to match
// with a drop's numeric user id, and the address that marks a collection as one's own.
class SignedIn final : public AccountStatus
{
public:
    bool isProAccount() const override { return false; }
    QString userId() const override { return QStringLiteral("1234"); }
    QString email() const override { return QStringLiteral("me@example.test"); }
};

// Signs in SignedIn for each test. The account is installed after the base set-up and removed
// before the base tear-down, so it lives strictly inside the base environment and does not stay
// behind for later tests.
class VSKDropDerivedTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        AccountStatus::install(std::make_shared<SignedIn>());
    }
    void TearDown() override
    {
        AccountStatus::install(nullptr);
        KivraTest::TearDown();
    }
};

// A drop with just a name, which is what the type tests judge by.
VSKDropRef named(const QString& name)
{
    const VSKDropRef drop = VSKDrop::create();
    drop->setName(name);
    return drop;
}
} // namespace

TEST_F(VSKDropDerivedTest, OwnershipAndReadOnlyCollections)
{
    struct Case
    {
        const char* what;
        bool collection;
        const char* email;
        const char* sharing; // nullptr: no privacy dictionary
        bool onboarding;
        bool readOnly;
        bool canSee;
    };
    // Read-only and visible are separate answers, not opposites: someone else's password
    // collection is neither, and one shared with everyone is both. The onboarding row has no
    // privacy dictionary and is still read-only. The last row shows that the sharing value does
    // not make a plain drop read-only.
    const Case cases[] = {
        {"own collection", true, "me@example.test", "oe", false, false, true},
        {"shared with everyone", true, "other@example.test", "oe", false, true, true},
        {"shared with the organisation", true, "other@example.test", "og", false, true, false},
        {"password of someone else", true, "other@example.test", "pw", false, false, false},
        {"onboarding of someone else", true, "other@example.test", nullptr, true, true, false},
        {"a drop, not a collection", false, "other@example.test", "oe", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VSKDropRef drop = VSKDrop::create();
        drop->setIsCollection(c.collection);
        drop->setEmail(QString::fromUtf8(c.email));
        drop->setOnboarding(c.onboarding);
        // A null sharing leaves the dictionary unset, which is a different state from one with an
        // empty sharing text.
        if (c.sharing)
            drop->setSecurity(QVariantMap{{"sharing", QString::fromUtf8(c.sharing)}});
        EXPECT_EQ(drop->isReadOnly(), c.readOnly);
        // The static form must give the same answer as the member.
        EXPECT_EQ(VSKDrop::isReadOnly(*drop), c.readOnly);
        EXPECT_EQ(drop->canSeeThisCollection(), c.canSee);
    }

    const VSKDropRef drop = VSKDrop::create();
    // 1234 matches the signed-in id and 99 does not. The drop still belongs to 99 when onboarding
    // is set below, so that flag alone is enough to make it count as one's own.
    drop->setUserID(1234);
    EXPECT_TRUE(drop->isMyDrop());
    drop->setUserID(99);
    EXPECT_FALSE(drop->isMyDrop());
    drop->setOnboarding(true);
    EXPECT_TRUE(drop->isMyDrop());
}

TEST_F(VSKDropDerivedTest, AnnotationAndSaveToDiskAddresses)
{
    const VSKDropRef drop = VSKDrop::create();
    // Without a share link there is nothing to redirect to, so the address is empty.
    EXPECT_TRUE(drop->annotationURL().isEmpty());
    drop->setShareURL(QUrl(QStringLiteral("https://kivra.example/i/Ab12")));
    EXPECT_EQ(drop->annotationURL().toString(),
              QStringLiteral(
                  "https://kivra.example/mac?redirect_to=https://kivra.example/i/Ab12?mode=annotations"));
    // The same drop gives a new address straight away, so the setting is read on each call. It
    // replaces just the base before "mac", its closing slash is not doubled, and the share link
    // keeps its own host.
    UserDefaults::standard().setString(QStringLiteral("baseurl"), QStringLiteral("http://127.0.0.1:8080/"));
    EXPECT_EQ(drop->annotationURL().toString(),
              QStringLiteral(
                  "http://127.0.0.1:8080/mac?redirect_to=https://kivra.example/i/Ab12?mode=annotations"));

    struct Case
    {
        const char* direct;
        const char* saved;
    };
    // Only the cdn host is exchanged for the short one; the short host itself and the d host stay
    // as they are. The path is carried over with its %20 intact.
    const Case cases[] = {
        {"https://cdn.kivra.example/Ab12/a%20b.png", "https://kvr.example/Ab12/a%20b.png"},
        {"https://kvr.example/Ab12/a.png", "https://kvr.example/Ab12/a.png"},
        {"https://d.kivra.example/Ab12/a.png", "https://d.kivra.example/Ab12/a.png"},
    };
    for (const Case& c : cases) {
        drop->setDirectURL(QUrl(QString::fromUtf8(c.direct)));
        // The default toString() may show %20 as a space, so the fully encoded form is needed to
        // compare escapes.
        EXPECT_EQ(drop->saveToDiskURL().toString(QUrl::FullyEncoded), QString::fromUtf8(c.saved));
    }
    // The stored setting takes the place of kvr.example as the host that cdn links are moved to.
    UserDefaults::standard().setString(VSKDrop::ShortLinkHostKey, QStringLiteral("s.example"));
    drop->setDirectURL(QUrl(QStringLiteral("https://cdn.kivra.example/x.png")));
    EXPECT_EQ(drop->saveToDiskURL().host(), QStringLiteral("s.example"));
}

TEST_F(VSKDropDerivedTest, TypeTests)
{
    struct Case
    {
        const char* name;
        const char* disabledBy;
        bool bookmark;
        bool image, video, audio, hls, locked, quickLook;
    };
    // In these rows quick look is offered for an image, a video or a bookmark that is not locked,
    // so audio alone (song.m4a) does not get it. track.mp3 does, because its extension counts as
    // video as well as audio. A non-empty disabledBy locks the drop but leaves its type unchanged,
    // and the extension's case does not matter.
    const Case cases[] = {
        {"shot.png", "", false, true, false, false, false, false, true},
        {"shot.PNG", "", false, true, false, false, false, false, true},
        {"movie.m3u8", "", false, false, true, false, true, false, true},
        {"clip.mov", "", false, false, true, false, false, false, true},
        {"song.m4a", "", false, false, false, true, false, false, false},
        {"track.mp3", "", false, false, true, true, false, false, true}, // by extension only
        {"shot.png", "reply_limit", false, true, false, false, false, true, false},
        {"page.webloc", "", true, false, false, false, false, false, true},
        {"page.webloc", "reply_limit", true, false, false, false, false, true, false},
        {"notes.txt", "", false, false, false, false, false, false, false},
        {"", "", false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        // Two names occur twice, so the trace needs disabledBy to tell the rows apart.
        SCOPED_TRACE(std::string(c.name) + " " + c.disabledBy);
        const VSKDropRef drop = named(QString::fromUtf8(c.name));
        drop->setDisabledBy(QString::fromUtf8(c.disabledBy));
        if (c.bookmark)
            drop->setBookmarkURL(QUrl(QStringLiteral("https://example.test/")));
        EXPECT_EQ(drop->isImage(), c.image);
        EXPECT_EQ(drop->isVideo(), c.video);
        EXPECT_EQ(drop->isAudio(), c.audio);
        EXPECT_EQ(drop->isHLSStream(), c.hls);
        EXPECT_EQ(drop->isLocked(), c.locked);
        EXPECT_EQ(drop->isQuickLookAble(), c.quickLook);
        EXPECT_EQ(drop->previewItemTitle(), QString::fromUtf8(c.name));
    }
}

TEST_F(VSKDropDerivedTest, PreviewAddressIsTheCacheFileOrTheFileLinkEncodedOnce)
{
    const VSKDropRef drop = named(QStringLiteral("a b.png"));
    drop->setUuid(QStringLiteral("0189aaaa-0000-7000-8000-000000000002"));
    drop->setFileURL(QUrl(QStringLiteral("https://cdn.kivra.example/x/a%20b.png")));
    // Has to be checked before the cache file is made below, since from then on the local file is
    // preferred to the link. A second encoding would turn %20 into %2520.
    EXPECT_EQ(drop->previewItemURL().toString(QUrl::FullyEncoded),
              QStringLiteral("https://cdn.kivra.example/x/a%20b.png"));

    const QString cached = drop->prepareCacheURL().toLocalFile();
    QFile file(cached);
    // open() creates the file but not its folder, so the folder must exist by this point. The file
    // stays empty: its presence is enough to switch the preview address.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(drop->previewItemURL(), QUrl::fromLocalFile(cached));
}

TEST_F(VSKDropDerivedTest, ExpiryTexts)
{
    // A fixed time is passed to the text methods, so the result does not depend on the clock.
    const QDateTime now = QDateTime::fromString(QStringLiteral("2024-05-01T10:00:00Z"), Qt::ISODate);
    // Two days and 3 * 3600 = 10800 seconds later, which reads as "2 days, 3 hours".
    const QDateTime inTwoDays = now.addDays(2).addSecs(3 * 3600);
    struct Case
    {
        const char* what;
        bool date;
        std::optional<qint64> views;
        bool set;
        const char* longText;
        const char* shortText;
    };
    // The long text puts "in" before a date and joins date and limit with "or"; the short one
    // drops the "in" and says "Custom" when there are both. One view takes the singular. A limit
    // of 0 on its own counts as no expiry.
    const Case cases[] = {
        {"nothing", false, std::nullopt, false, "", ""},
        {"a date", true, std::nullopt, true, "in 2 days, 3 hours", "2 days, 3 hours"},
        {"one view", false, 1, true, "after 1 view", "after 1 view"},
        {"ten views", false, 10, true, "after 10 views", "after 10 views"},
        {"both", true, 10, true, "in 2 days, 3 hours or after 10 views", "Custom"},
        {"a limit of 0", false, 0, false, "", ""},
        {"a date and a limit of 0", true, 0, true, "in 2 days, 3 hours or ", "Custom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VSKDropRef drop = VSKDrop::create();
        if (c.date)
            drop->setExpiresAt(inTwoDays);
        drop->setExpiresAfterViews(c.views);
        // Takes no time argument, and the date used has long gone by on the real clock, so a date
        // that has passed still counts as set.
        EXPECT_EQ(drop->hasExpirationSet(), c.set);
        EXPECT_EQ(drop->getExpirationDateString(now), QString::fromUtf8(c.longText));
        EXPECT_EQ(drop->getExpirationShortInfo(now), QString::fromUtf8(c.shortText));
    }
}
