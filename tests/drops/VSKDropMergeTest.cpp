// Merging a newer copy of a drop into the record the lists and windows hold.
#include "drops/VSKDrop.h"
#include "platform/NotificationCenter.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {
// Text that does not parse gives an invalid QDateTime, and two invalid ones compare equal, so the
// literals passed here have to be well-formed ISO dates.
QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

// A drop as the service would send it after a change on its side.
VSKDropRef newerCopy()
{
    const VSKDropRef copy = VSKDrop::create();
    copy->setName(QStringLiteral("Report final.pdf"));
    copy->setSlug(QStringLiteral("Ab12"));
    copy->setUuid(QStringLiteral("01890a5d-ac96-774b-bcce-b302099a8057"));
    copy->setPrivate(true);
    copy->setIsPasswordProtected(true);
    copy->setIsFavorite(true);
    copy->setIsRestricted(true);
    copy->setTrash(true);
    copy->setEmail(QStringLiteral("owner@example.test"));
    copy->setNumberOfViews(42);
    copy->setCreatedAt(utc("2024-05-01T08:00:00Z"));
    copy->setUpdatedAt(utc("2024-05-03T09:00:00Z"));
    copy->setShareURL(QUrl(QStringLiteral("https://kivra.example/i/Ab12")));
    copy->setDirectURL(QUrl(QStringLiteral("https://cdn.kivra.example/Ab12/Report%20final.pdf")));
    copy->setDownloadURL(QUrl(QStringLiteral("https://cdn.kivra.example/Ab12/Report%20final.pdf?dl=1")));
    copy->setThumbnailURL(QUrl(QStringLiteral("https://cdn.kivra.example/Ab12/thumb.png")));
    copy->setEtag(QStringLiteral("\"abc\""));
    copy->setDisabledBy(QStringLiteral("reply_limit"));
    copy->setExpiresAfterViews(10);
    // This dictionary has no expires_after_views, so the limit of 10 set one line earlier stands.
    // Its expires_at, on the other hand, sets the copy's expiry.
    copy->setSecurity(QVariantMap{{"sharing", "pw"}, {"expires_at", "2030-01-01T00:00:00.000Z"}});
    return copy;
}

// Collects the drop from each update notice sent while a test runs, so a test can count the
// notices and see which record they name.
class VSKDropMergeTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        m_token = NotificationCenter::defaultCenter().addObserver(
            VSKDrop::VeskDropUpdatedNotification, [this](const Notification& notification) {
                m_updated.push_back(notification.object.value<VSKDropRef>());
            });
    }
    void TearDown() override
    {
        // The observer captures this, and the fixture object is destroyed after its test. A
        // registration left behind would write into a dead m_updated on the next notice.
        NotificationCenter::defaultCenter().removeObserver(m_token);
        KivraTest::TearDown();
    }

    NotificationCenter::Token m_token = 0;
    // One entry per notice in order of arrival, so the size is the number of notices and a drop
    // announced twice appears twice.
    std::vector<VSKDropRef> m_updated;
};
} // namespace

TEST_F(VSKDropMergeTest, TheRecordTakesTheCopysFieldsAndAnnouncesTheChange)
{
    const VSKDropRef record = VSKDrop::create();
    record->setName(QStringLiteral("Report draft.pdf"));
    // The record has to be uploading beforehand, otherwise the copy's progress of 1 would have no
    // upload to end and the first of the two expected notices would not come.
    record->setUploading(true);
    // newerCopy() leaves the content type unset, which makes this 2 the probe for a field the
    // merge must not overwrite.
    record->setContentType(2);
    // Starting the upload already sent a notice, so the list is emptied to count only what
    // follows.
    m_updated.clear();
    const VSKDropRef copy = newerCopy();
    // The copy was never uploading, so reaching 1 changes no upload state there and adds no notice
    // to the two counted at the end.
    copy->setUploadProgress(1.0);

    record->updateWithDrop(*copy);

    EXPECT_EQ(record->name(), QStringLiteral("Report final.pdf"));
    EXPECT_EQ(record->slug(), copy->slug());
    EXPECT_EQ(record->uuid(), copy->uuid());
    EXPECT_TRUE(record->isPrivate() && record->isPasswordProtected() && record->isFavorite() &&
                record->isRestricted() && record->trash());
    EXPECT_EQ(record->email(), copy->email());
    EXPECT_EQ(record->numberOfViews(), 42u);
    EXPECT_EQ(record->createdAt(), copy->createdAt());
    EXPECT_EQ(record->updatedAt(), copy->updatedAt());
    EXPECT_EQ(record->shareURL(), copy->shareURL());
    EXPECT_EQ(record->directURL(), copy->directURL());
    EXPECT_EQ(record->downloadURL(), copy->downloadURL());
    EXPECT_EQ(record->thumbnailURL(), copy->thumbnailURL());
    EXPECT_EQ(record->etag(), copy->etag());
    EXPECT_EQ(record->disabledBy(), QStringLiteral("reply_limit"));
    // The expiry follows the new privacy dictionary; the view limit the copy's.
    EXPECT_EQ(record->expiresAt(), utc("2030-01-01T00:00:00Z"));
    EXPECT_EQ(record->expiresAfterViews(), 10);
    EXPECT_EQ(record->security()->value(QStringLiteral("sharing")), QStringLiteral("pw"));
    // Fields the copy does not carry stay.
    EXPECT_EQ(record->contentType(), 2u);
    // Progress 1 ended the upload; one notice for that and one for the merge.
    EXPECT_FALSE(record->uploading());
    // A fatal check, because back() on an empty vector is undefined.
    ASSERT_EQ(m_updated.size(), 2u);
    EXPECT_EQ(m_updated.back(), record);
}

// The part before the extension decides. clip.mov and clip.mp4 agree on "clip", so the record's
// own name stands, whereas live.mp4 and other.m3u8 differ, so the copy's name wins with .mp4 in
// place of the playlist ending.
TEST_F(VSKDropMergeTest, NameRules)
{
    struct Case
    {
        const char* record;
        const char* copy;
        const char* merged;
    };
    const Case cases[] = {
        {"clip.mov", "clip.mp4", "clip.mov"},       // only the extension differs
        {"clip.mov", "holiday.mov", "holiday.mov"}, // the name changed
        {"clip.mp4", "clip.m3u8", "clip.mp4"},      // a playlist copy is named as its MP4
        {"live.mp4", "other.m3u8", "other.mp4"},
        {"", "first.png", "first.png"},
        {"keep.png", "", "keep.png"}, // a copy without a name keeps it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copy);
        const VSKDropRef record = VSKDrop::create();
        record->setName(QString::fromUtf8(c.record));
        const VSKDropRef copy = VSKDrop::create();
        copy->setName(QString::fromUtf8(c.copy));
        record->updateWithDrop(*copy);
        EXPECT_EQ(record->name(), QString::fromUtf8(c.merged));
    }
}

TEST_F(VSKDropMergeTest, PlaylistDownloadLinksAndMissingOnesKeepTheRecordsLink)
{
    const QUrl mine(QStringLiteral("https://cdn.kivra.example/a/clip.mp4"));
    // An empty QUrl stands for a copy without a link. Each offer meets a fresh record, so the
    // first merge cannot hide a wrong result in the second.
    for (const QUrl& offered : {QUrl(), QUrl(QStringLiteral("https://cdn.kivra.example/a/clip.m3u8"))}) {
        const VSKDropRef record = VSKDrop::create();
        record->setDownloadURL(mine);
        const VSKDropRef copy = VSKDrop::create();
        copy->setDownloadURL(offered);
        record->updateWithDrop(*copy);
        EXPECT_EQ(record->downloadURL(), mine) << offered.toString().toStdString();
    }
}

TEST_F(VSKDropMergeTest, ARenamedDropCarriesItsCachedFileAlong)
{
    const VSKDropRef record = VSKDrop::create();
    record->setUuid(QStringLiteral("0189aaaa-0000-7000-8000-000000000001"));
    record->setName(QStringLiteral("clip.mov"));
    // QFile creates no folders, so opening this path for writing works only if prepareCacheURL()
    // has already made sure the drop's folder exists.
    const QString oldPath = record->prepareCacheURL().toLocalFile();
    ASSERT_FALSE(oldPath.isEmpty());
    QFile file(oldPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("movie");
    file.close();

    // Only the extension differs: nothing moves.
    VSKDropRef copy = VSKDrop::create();
    // The uuid names the cache folder, so sharing it keeps both merges within one folder and
    // leaves the name as the only difference.
    copy->setUuid(record->uuid());
    copy->setName(QStringLiteral("clip.mp4"));
    record->updateWithDrop(*copy);
    EXPECT_TRUE(QFile::exists(oldPath));

    // A new name: the file follows, replacing a stale file of that name.
    const QString newPath = QFileInfo(oldPath).absolutePath() + QStringLiteral("/holiday.mov");
    QFile stale(newPath);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();
    copy->setName(QStringLiteral("holiday.mov"));
    // QFile::rename does not overwrite, so the stale file has to go before the cached one can take
    // its place.
    record->updateWithDrop(*copy);
    EXPECT_EQ(record->prepareCacheURL().toLocalFile(), newPath);
    EXPECT_FALSE(QFile::exists(oldPath));
    QFile moved(newPath);
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    // Both contents are five bytes long, so only reading them back tells the moved file from the
    // stale one.
    EXPECT_EQ(moved.readAll(), "movie");

    // An old name from the service never reaches outside the drop's folder.
    EXPECT_FALSE(record->renameCachedFile(QStringLiteral("..")));
    EXPECT_TRUE(QFile::exists(newPath));
}
