// A drop on a pasteboard or in a drag: flavours by cache state, the link, the
// notice for a file still on its way, and writes that fail.
#include "dropsui/client/VSKDropPasteboard.h"
#include "dropsui/client/DropActionDoubles.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/PasteboardNamedStore.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// Checks what a drop puts on a pasteboard or into a drag. Each test builds a PNG drop with its own
// uuid and, where the file should be present, saves a real picture at the path prepareCacheURL
// returns. The tests then compare the types, properties and links of VSKDropPasteboard with the
// drop's own addresses and that file. User notices are read from the shown list of the notices
// double. The uuid has to be set before a cache path is asked for, and uncached behaviour has to
// be checked before the picture is saved.
class VSKDropPasteboardTest : public DropActionsTest
{
protected:
    VSKDropRef imageDrop(const QString& uuid) const
    {
        const VSKDropRef d = drop(QStringLiteral("Shot.png"), QStringLiteral("https://kivra.example/i/S1"),
                                  QStringLiteral("https://cdn.kivra.example/S1/Shot%20one.png"));
        d->setUuid(uuid);
        return d;
    }
    static QImage image()
    {
        // The picture has no alpha and PNG is lossless, so what is read back from the cache can be
        // compared with a fresh image() call.
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(qRgb(10, 200, 30));
        return picture;
    }
    static void cache(const VSKDropRef& d)
    {
        // A failed assertion leaves only this helper; the calling test carries on and fails at its
        // next check.
        ASSERT_TRUE(image().save(d->prepareCacheURL().toLocalFile(), "PNG"));
    }
};

TEST_F(VSKDropPasteboardTest, FlavoursFollowTheCacheState)
{
    const VSKDropRef d = imageDrop(QStringLiteral("0189aaaa-0000-7000-8000-0000000000a1"));
    // Not cached: only the promise, and the user hears the file is coming, once per ask.
    EXPECT_EQ(VSKDropPasteboard::writableTypes(d), QStringList{VSKDropPasteboard::PromisedFileContentType});
    EXPECT_EQ(VSKDropPasteboard::writableTypes(d), QStringList{VSKDropPasteboard::PromisedFileContentType});
    // This list holds two equal strings, one per writableTypes call above. A notice given only the
    // first time would leave one entry and fail here.
    EXPECT_EQ(notices->shown, QStringList(2, QStringLiteral("This content is downloading")));
    EXPECT_TRUE(d->shouldShowNotificationWhenCacheFinish());

    // An upload in progress or a file that is no image: no notice.
    notices->shown.clear();
    // The flag stays set for the rest of the test, so the flavours checked after caching are also
    // those of a drop that is still uploading.
    d->setUploading(true);
    VSKDropPasteboard::writableTypes(d);
    const VSKDropRef document = drop(QStringLiteral("a.pdf"), QStringLiteral("https://kivra.example/i/D"));
    document->setUuid(QStringLiteral("0189aaaa-0000-7000-8000-0000000000a2"));
    VSKDropPasteboard::writableTypes(document);
    EXPECT_TRUE(notices->shown.isEmpty());

    cache(d);
    // List comparison is sensitive to order: the file comes first, then the image, with the
    // promise last.
    EXPECT_EQ(VSKDropPasteboard::writableTypes(d),
              (QStringList{VSKDropPasteboard::FileURLType, VSKDropPasteboard::ImageType,
                           VSKDropPasteboard::PromisedFileContentType}));
    EXPECT_EQ(VSKDropPasteboard::writingOptions(VSKDropPasteboard::PromisedFileContentType), 512);
    EXPECT_EQ(VSKDropPasteboard::writingOptions(VSKDropPasteboard::FileURLType), 0);
    // The promise carries the name of the content type, not the bytes of the file.
    EXPECT_EQ(VSKDropPasteboard::propertyForType(d, VSKDropPasteboard::PromisedFileContentType).toString(),
              QStringLiteral("image/png"));
    EXPECT_EQ(VSKDropPasteboard::propertyForType(d, VSKDropPasteboard::FileURLType).toUrl(),
              d->prepareCacheURL());
    EXPECT_EQ(VSKDropPasteboard::propertyForType(d, VSKDropPasteboard::ImageType).value<QImage>(), image());
}

TEST_F(VSKDropPasteboardTest, TheDraggedLinkIsTheDirectOneWhileAltIsHeld)
{
    // Nothing is cached here, since links come from the drop's addresses and need no file.
    const VSKDropRef d = imageDrop(QStringLiteral("0189aaaa-0000-7000-8000-0000000000a3"));
    EXPECT_EQ(VSKDropPasteboard::draggedURL(d, false), d->shareURL());
    EXPECT_EQ(VSKDropPasteboard::draggedURL(d, true), d->directURL());
    EXPECT_EQ(VSKDropPasteboard::draggedURL(d), d->shareURL());
    // The link flavour is encoded once: an escape in the address stays as it is.
    d->setShareURL(QUrl(QStringLiteral("https://kivra.example/i/a%20b")));
    // Encoding a second time would give a%2520b, and decoding would give a plain space; both would
    // fail.
    EXPECT_EQ(VSKDropPasteboard::propertyForType(d, VSKDropPasteboard::LinkType).toString(),
              QStringLiteral("https://kivra.example/i/a%20b"));
}

TEST_F(VSKDropPasteboardTest, ACachedDropGoesToTheClipboardAsFileImageAndLink)
{
    const VSKDropRef d = imageDrop(QStringLiteral("0189aaaa-0000-7000-8000-0000000000a4"));
    cache(d);
    QString error;
    ASSERT_TRUE(VSKDropPasteboard::writeToPasteboard(d, Pasteboard::general(), &error))
        << error.toStdString();
    const QMimeData* mime = clipboardData();
    // Only the local file travels as a URL. The web address is carried as plain text, checked
    // below.
    EXPECT_EQ(mime->urls(), QList<QUrl>{d->prepareCacheURL()});
    // Decoding may choose another pixel format, so the picture is converted to the format of
    // image() before comparing.
    EXPECT_EQ(QImage::fromData(mime->data(QStringLiteral("image/png"))).convertToFormat(QImage::Format_RGB32),
              image());
    EXPECT_EQ(mime->text(), QStringLiteral("https://kivra.example/i/S1"));
    EXPECT_EQ(mime->data(VSKDropPasteboard::PromisedFileContentType), "image/png");
}

TEST_F(VSKDropPasteboardTest, AWriteThatFailsIsReportedAsAFailure)
{
    const VSKDropRef d = imageDrop(QStringLiteral("0189aaaa-0000-7000-8000-0000000000a5"));
    // With the file in place, the refusal below comes from the store and not from a missing file.
    cache(d);
    // The named store takes files only from its hand-over folder: the cache file is refused.
    PasteboardNamedStore store(QStringLiteral("KivraPasteboard"));
    ASSERT_TRUE(store.writeText(QStringLiteral("kept")));
    QString error;
    EXPECT_FALSE(VSKDropPasteboard::writeToPasteboard(d, &store, &error));
    EXPECT_FALSE(error.isEmpty());
    // The earlier text survives, so a refused write must not clear the store first.
    EXPECT_EQ(store.text(), QStringLiteral("kept"));
    // A null pasteboard is reported as a failure too. The error text is not checked, as it may
    // still hold the message from the previous call.
    EXPECT_FALSE(VSKDropPasteboard::writeToPasteboard(d, nullptr, &error));
}
