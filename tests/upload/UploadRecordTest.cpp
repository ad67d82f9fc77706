/*
 * Checks the upload record by itself, with no service involved: how names are made and branded,
 * what the factories fill in, and what a change of state or progress announces. The naming tests
 * call static functions and compare strings. The state and progress tests put an
 * UploadNotifications recorder in place before they touch the record, then compare what it
 * collected with the changes made. States are given as plain numbers there, so that a value
 * without a meaning can be tried too.
 */
#include "platform/NotificationCenter.h"
#include "support/TestEnvironment.h"
#include "upload/VeskUpload.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {
// Matches a stamp such as "2020-01-01 at 1.00.00 PM": the hour has one or two digits, and a last
// word after a space is required. It is a fragment, so each use adds its own anchors.
const QString Stamp = QStringLiteral("\\d{4}-\\d{2}-\\d{2} at \\d{1,2}\\.\\d{2}\\.\\d{2} \\S+");

// Records the upload notifications with the thread they arrived on.
struct UploadNotifications
{
    // Each observer keeps a pointer to this object, so it must stay where it was built and remove
    // its observers before it goes.
    UploadNotifications()
    {
        for (const QString& name : {VeskUpload::InitiatedNotification, VeskUpload::StartedNotification,
                                    VeskUpload::CompletedNotification, VeskUpload::FailedNotification,
                                    VeskUpload::CancelledNotification, VeskUpload::ProgressedNotification})
            tokens << NotificationCenter::defaultCenter().addObserver(name, [this](const Notification& n) {
                // The three lists grow together: one index describes one notification in each of
                // them.
                names << n.name;
                objects << n.object.value<VeskUploadRef>();
                onMainThread << (QThread::currentThread() == QCoreApplication::instance()->thread());
            });
    }
    ~UploadNotifications()
    {
        for (auto token : tokens)
            NotificationCenter::defaultCenter().removeObserver(token);
    }
    QList<NotificationCenter::Token> tokens;
    QStringList names;
    QList<VeskUploadRef> objects;
    QList<bool> onMainThread;
};
} // namespace

class UploadRecordTest : public KivraTest
{
};

TEST_F(UploadRecordTest, BrandingFollowsTheNamingRules)
{
    // The cases fix where a word is replaced. "Image" changes inside a name too, and keeps a
    // plural s, but only with its capital. "Screenshot" changes only at the start, so "My
    // Screenshot.png" stays. "Camera Recording" keeps its words and gets the brand in front.
    const QList<QPair<QString, QString>> cases{
        {"Image.png", "Kivra.png"},
        {"My Image.png", "My Kivra.png"},
        {"Images of cats.jpg", "Kivras of cats.jpg"},
        {"Screenshot 2024-03-05 at 16.07.09.png", "Kivra 2024-03-05 at 16.07.09.png"},
        {"My Screenshot.png", "My Screenshot.png"},
        {"Screen Shot 2020-01-01 at 1.00.00 PM.png", "Kivra 2020-01-01 at 1.00.00 PM.png"},
        {"Screen Recording 2024-03-05 at 16.07.09.mov", "Kivra Recording 2024-03-05 at 16.07.09.mov"},
        {"Camera Recording 1.mp4", "Kivra Camera Recording 1.mp4"},
        {"image.png", "image.png"},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(VeskUpload::addKivraBrandingIfNeeded(given), expected) << given.toStdString();
}

TEST_F(UploadRecordTest, TextNamesDropPunctuationAndLineBreaksAndKeepThirtyUnits)
{
    const QString forty(40, QLatin1Char('a'));
    const QString thirty(30, QLatin1Char('b'));
    // The line break is removed, not turned into a space, so "world" and "Bye" run together.
    EXPECT_EQ(VeskUpload::filenameForText("Hello, world!\nBye"), "Hello worldBye.txt");
    // The limit counts the name without its extension: 40 units are cut to 30, then ".txt" is
    // added.
    EXPECT_EQ(VeskUpload::filenameForText(forty), QString(30, QLatin1Char('a')) + ".txt");
    EXPECT_EQ(VeskUpload::filenameForText(thirty), thirty + ".txt");
    EXPECT_EQ(VeskUpload::filenameForText(" \t hello world \t"), "hello world.txt");
    // Thirty units would cut the emoji in half: the half is left out.
    const QString emoji = QString(29, QLatin1Char('c')) + QString::fromUtf8("\xF0\x9F\x98\x80");
    // The emoji takes two UTF-16 units, 31 with the 29 letters. A cut at 30 would keep a lone
    // surrogate, so 29 letters remain.
    EXPECT_EQ(VeskUpload::filenameForText(emoji), QString(29, QLatin1Char('c')) + ".txt");
    // When punctuation and line breaks were all there was, no name is left and a time-stamped
    // "Text" name takes its place.
    EXPECT_TRUE(QRegularExpression("^Text " + Stamp + "\\.txt$")
                    .match(VeskUpload::filenameForText(".,;!\n\r\n?"))
                    .hasMatch())
        << VeskUpload::filenameForText(".,;!\n").toStdString();
}

TEST_F(UploadRecordTest, TimeStampedNamesAreBrandedOnlyWithAnExtension)
{
    const QString image = VeskUpload::filenameWithType("Image", "png");
    EXPECT_TRUE(QRegularExpression("^Kivra " + Stamp + "\\.png$").match(image).hasMatch())
        << image.toStdString();
    const QString text = VeskUpload::filenameWithType("Text", "txt");
    EXPECT_TRUE(QRegularExpression("^Text " + Stamp + "\\.txt$").match(text).hasMatch())
        << text.toStdString();
    // The same word as in the first case, but without an extension "Image" is kept.
    const QString bare = VeskUpload::filenameWithType("Image");
    EXPECT_TRUE(QRegularExpression("^Image " + Stamp + "$").match(bare).hasMatch()) << bare.toStdString();
}

TEST_F(UploadRecordTest, FactoriesFillNameContentTypeUuidAndDrop)
{
    // The test never creates this file; the name and content type are filled in from the URL
    // alone.
    const auto fromFile = VeskUpload::uploadForFile(QUrl::fromLocalFile("/tmp/Screenshot 1.png"));
    EXPECT_EQ(fromFile->filename(), "Kivra 1.png");
    EXPECT_EQ(fromFile->contentType(), 2u);
    EXPECT_EQ(fromFile->state(), 0);

    const auto fromBytes = VeskUpload::uploadForFileWithName("Image 1.png", "abc");
    // A name passed in with bytes is taken as given, while the name taken from a file URL above
    // was branded.
    EXPECT_EQ(fromBytes->filename(), "Image 1.png");
    EXPECT_EQ(fromBytes->fileData(), QByteArray("abc"));
    EXPECT_TRUE(fromBytes->fileURL().isEmpty());

    const VSKDropRef video = VSKDrop::create();
    video->setName("clip.mp4");
    const auto forVideo = VeskUpload::uploadForDrop(video);
    EXPECT_EQ(forVideo->contentType(), 3u);
    // The drop was given no uuid, and the record does not make one up. For the image below, the
    // drop's uuid is taken over.
    EXPECT_TRUE(forVideo->uuid().isEmpty());
    EXPECT_EQ(forVideo->drop(), video);
    EXPECT_EQ(forVideo->filename(), "clip.mp4");

    const VSKDropRef image = VSKDrop::create();
    image->setName("shot.png");
    image->setUuid("0190a1b2-0000-7000-8000-000000000001");
    const auto forImage = VeskUpload::uploadForDrop(image);
    EXPECT_EQ(forImage->contentType(), 1u);
    EXPECT_EQ(forImage->uuid(), image->uuid());

    const auto empty = VeskUpload::create();
    EXPECT_EQ(empty->contentType(), 0u);
    EXPECT_EQ(empty->uploadActionType(), 0u);
}

TEST_F(UploadRecordTest, EveryStateChangePostsItsNotificationOnTheMainThread)
{
    UploadNotifications seen;
    const auto upload = VeskUpload::create();
    QList<qint64> observed;
    QObject::connect(upload.get(), &VeskUpload::stateChanged,
                     [&observed](qint64 state) { observed << state; });

    // Eight changes give six notifications. State 7 is one of the silent ones: nothing stands
    // between the cancelled and the second completed notice. It is still stored and signalled
    // through stateChanged. The final 3 shows that a record which has already ended announces
    // completion again.
    for (qint64 state : {0, 1, 2, 3, 4, 5, 7, 3})
        upload->setState(state);
    EXPECT_EQ(seen.names,
              (QStringList{"VeskUploadInitiatedNotification", "VeskUploadStartedNotification",
                           "VeskUploadCompletedNotification", "VeskUploadFailedNotification",
                           "VeskUploadCancelledNotification", "VeskUploadCompletedNotification"}));
    EXPECT_EQ(observed, (QList<qint64>{0, 1, 2, 3, 4, 5, 7, 3}));
    for (const auto& object : seen.objects)
        EXPECT_EQ(object, upload);

    // From another thread: stored at once, announced on the main thread.
    seen.names.clear();
    seen.onMainThread.clear();
    // The lambda holds its own reference, so the record lives as long as the worker needs it.
    QThread* worker = QThread::create([upload] { upload->setState(4); });
    worker->start();
    // Waiting blocks the main thread without running its events, so the announcement stays queued
    // until qWaitFor below. The state read in between proves that it was stored at once.
    ASSERT_TRUE(worker->wait(5000));
    // A QThread must have finished before it is deleted.
    delete worker;
    EXPECT_EQ(upload->state(), 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.names.isEmpty(); }, 5000));
    EXPECT_EQ(seen.names, QStringList{"VeskUploadFailedNotification"});
    EXPECT_EQ(seen.onMainThread, QList<bool>{true});
}

TEST_F(UploadRecordTest, ProgressIsTheSinglePrecisionQuotientAndIsAnnounced)
{
    UploadNotifications seen;
    const auto upload = VeskUpload::create();
    upload->updateProgressWithBytesWritten(1, 3);
    EXPECT_EQ(upload->bytesWritten(), 1);
    EXPECT_EQ(upload->totalBytes(), 3);
    // The comparison is exact: one third in single precision, widened to double, differs from 1.0
    // / 3.0 computed in double.
    EXPECT_EQ(upload->progress(), static_cast<double>(1.0f / 3.0f));
    EXPECT_EQ(seen.names, QStringList{"VeskUploadProgressedNotification"});
    upload->setProgress(0.5);
    EXPECT_EQ(upload->progress(), 0.5);
    // Setting the progress directly is silent; the one notification is still that of the byte
    // count.
    EXPECT_EQ(seen.names.size(), 1);
}

TEST_F(UploadRecordTest, DescriptionNamesTheState)
{
    const auto upload = VeskUpload::uploadForFileWithName("notes.txt", "x");
    upload->setBookmarkURL(QUrl("https://example.test/b"));
    // The trailing space belongs to the text. A fresh record, in state 0, reads as "none", and a
    // number without a name, such as 7, as "unknown state".
    EXPECT_EQ(upload->description(), "[upload] notes.txt - https://example.test/b (none) ");
    upload->setState(7);
    EXPECT_EQ(upload->description(), "[upload] notes.txt - https://example.test/b (unknown state) ");
    upload->setState(5);
    EXPECT_EQ(upload->description(), "[upload] notes.txt - https://example.test/b (cancelled) ");
}
