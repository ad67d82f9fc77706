// Opening drops in editor windows and routing upload outcomes to them, with
// real windows (offscreen) and the manager's own notifications.
#include "annotate/canvas/Document.h"
#include "annotate/editor/AnnotateWindowController.h"
#include "annotate/editor/VeskAnnotateManager.h"
#include "annotate/editor/VeskAnnotateWindow.h"
#include "drops/DropCacheServices.h"
#include "foundation/MainThreadMarks.h"
#include "foundation/ui/images/ImageCache.h"
#include "mainwindow/OverlayViewController.h"
#include "mainwindow/ViewerContentViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "service/VSKAPIv5.h"
#include "support/LinkedVideoEditor.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "upload/VeskUpload.h"
#include "video/VideoTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// A white 1 × 1 GIF.
const QByteArray TinyGif = QByteArray::fromHex(
    "47494638396101000100800000ffffff00000021f90400000000002c00000000010001000002024401003b");

// The manager under test is shared by the whole process, so the tests rely on an empty list of
// open drops at the start and TearDown has to leave it empty. Drops come in two kinds: captures
// whose picture is only in memory, and uploaded drops with a slug and a file in m_files.
class AnnotateManagerTest : public KivraTest
{
protected:
    static VeskAnnotateManager& manager() { return VeskAnnotateManager::sharedManager(); }

    void SetUp() override
    {
        KivraTest::SetUp();
        m_files = std::make_unique<QTemporaryDir>(); // after the folders were made afresh
        ASSERT_TRUE(m_files->isValid());
        VeskAnnotateManager::registerAnnotateDefaults();
    }
    void TearDown() override
    {
        for (const auto& entry : manager().currentOpenedDrops())
            if (entry.window)
                entry.window->forceCloseWindow();
        // Closing may end later than the call, so this waits for the list to empty; an entry left
        // over would upset openCount() in the next test.
        EXPECT_TRUE(QTest::qWaitFor([] { return manager().currentOpenedDrops().isEmpty(); }, 10000));
        // The hooks are shared too, and those set by a test capture its locals by reference, so
        // they must not last into the next test.
        VeskAnnotateManager::hooks() = {};
        KivraTest::TearDown();
    }

    // A fresh capture: its picture is in the image cache under its folder id.
    static VSKDropRef freshCapture(const QColor& colour = Qt::darkCyan)
    {
        VSKDropRef drop = VSKDrop::create();
        // Captures share one name and get no slug, so the new uuid is the identity that tells two
        // of them apart.
        drop->setUuid(VSKAPIv5::generateUUID());
        drop->setName(QStringLiteral("Screenshot.png"));
        QImage picture(320, 200, QImage::Format_ARGB32);
        picture.fill(colour);
        ImageCache::shared().setImage(picture, drop->folderId());
        return drop;
    }
    // A drop the service holds, with its file already cached at localURL.
    VSKDropRef uploadedDrop(const QString& slug, const QString& name, const QByteArray& bytes = {})
    {
        VSKDropRef drop = VSKDrop::create();
        drop->setSlug(slug);
        drop->setUuid(VSKAPIv5::generateUUID());
        drop->setName(name);
        // The slug in the path keeps drops of the same name in separate files: m1 and o1 with
        // same.png become m1-same.png and o1-same.png. The same slug and name again overwrite the
        // same file.
        const QString path = m_files->filePath(slug + QLatin1Char('-') + name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // No bytes means a 200 by 120 yellow PNG, whatever the name's ending says.
        if (bytes.isEmpty()) {
            QImage picture(200, 120, QImage::Format_RGB32);
            picture.fill(Qt::yellow);
            picture.save(&file, "PNG");
        } else {
            file.write(bytes);
        }
        // Closed here so that the bytes are written out before anyone follows localURL.
        file.close();
        drop->setLocalURL(QUrl::fromLocalFile(path));
        return drop;
    }
    static int openCount() { return int(manager().currentOpenedDrops().size()); }
    // Opens the drop and waits for its window to show.
    static AnnotateWindowController* open(const VSKDropRef& drop, bool fromAnnotation)
    {
        // Opening ends in the event loop, so a new window shows as a count above this one. A
        // request that adds no window, such as for a drop already open, would time out and give
        // null; tests of that case call openAnnotate themselves.
        const int before = openCount();
        manager().openAnnotate(drop, fromAnnotation);
        if (!QTest::qWaitFor([&] { return openCount() > before; }, 10000))
            return nullptr;
        // New entries go to the end of the list, so the last is the window just opened.
        AnnotateWindowController* controller = manager().currentOpenedDrops().last().window;
        if (!QTest::qWaitFor([&] { return controller->window() && controller->window()->isVisible(); },
                             10000))
            return nullptr;
        return controller;
    }

    std::unique_ptr<QTemporaryDir> m_files;
};
} // namespace

TEST_F(AnnotateManagerTest, InvertArrowIsOneAfterEveryLaunch)
{
    // A stored value normally wins over a registered default. Here 0 is stored first and the
    // second registration, standing for the next launch, must replace it with 1.
    UserDefaults::standard().setInteger(VeskAnnotateManager::InvertArrowKey, 0);
    VeskAnnotateManager::registerAnnotateDefaults();
    EXPECT_EQ(UserDefaults::standard().integerForKey(VeskAnnotateManager::InvertArrowKey), 1);
}

TEST_F(AnnotateManagerTest, FreshCapturesGetAWindowEachAndTheSameDropRaisesItsWindow)
{
    AnnotateWindowController* first = open(freshCapture(), true);
    AnnotateWindowController* second = open(freshCapture(Qt::red), true);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(openCount(), 2);
    // The capture's picture from the image cache, as a fresh document.
    ASSERT_TRUE(first->currentDocument());
    EXPECT_TRUE(first->currentDocument()->createdFromAnnotate());
    EXPECT_EQ(first->window()->windowTitle(), QString());
    EXPECT_FALSE(first->drop()->isFromAnnotate()) << "the mark is cleared once the window exists";

    const VSKDropRef uploaded = uploadedDrop(QStringLiteral("s1"), QStringLiteral("one.png"));
    AnnotateWindowController* shown = open(uploaded, false);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->currentDocument()->createdFromAnnotate());
    // Asked again (another record of the same drop): no second window.
    VSKDropRef again = uploadedDrop(QStringLiteral("s1"), QStringLiteral("one.png"));
    manager().openAnnotate(again, false);
    // Lets the queued request run its course; without it the count below would be 3 even if a
    // second window were on its way.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_EQ(openCount(), 3);
}

TEST_F(AnnotateManagerTest, ANewGifClosesTheOpenGifButAStillImageClosesNothing)
{
    AnnotateWindowController* gif =
        open(uploadedDrop(QStringLiteral("g1"), QStringLiteral("a.gif"), TinyGif), false);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->currentDocument()->documentType(), Document::AnimatedGif);
    ASSERT_TRUE(open(uploadedDrop(QStringLiteral("p1"), QStringLiteral("b.png")), false));
    EXPECT_EQ(openCount(), 2);

    // A QPointer turns null when the controller is deleted, which shows that the window is
    // destroyed and not just off the list.
    QPointer<AnnotateWindowController> old(gif);
    // Not through open(): the old GIF closes as the new one opens, so the count can go from 2 back
    // to 2 and need not exceed its start.
    manager().openAnnotate(uploadedDrop(QStringLiteral("g2"), QStringLiteral("c.gif"), TinyGif), false);
    QStringList slugs;
    // Fills the outer slugs on every poll, so the failure message can show the list last seen.
    const auto openSlugs = [&slugs] {
        slugs.clear();
        for (const auto& entry : manager().currentOpenedDrops())
            slugs << entry.drop->slug();
        return slugs;
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return openSlugs() == QStringList{"p1", "g2"};
        },
        10000))
        << slugs.join(' ').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return old.isNull(); }, 5000)) << "the old GIF's window is gone";
}

TEST_F(AnnotateManagerTest, LiveStreamsWaitWhileRecordingAndUncachedDropsWaitForTheirCaching)
{
    bool recording = true;
    // Reads the local by reference, so setting recording to false below changes the hook's answer
    // at once.
    VeskAnnotateManager::hooks().isRecording = [&recording] { return recording; };
    VSKDropRef stream = VSKDrop::create();
    stream->setSlug(QStringLiteral("live"));
    stream->setName(QStringLiteral("live.m3u8"));
    manager().openAnnotate(stream, false);
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    // While recording, the request is dropped altogether and not even kept as the waiting drop.
    EXPECT_NE(manager().dropWaitingToBeCached(), stream);
    recording = false;
    manager().openAnnotate(stream, false);
    // The stream has no local file, so the accepted request leaves it waiting for its caching.
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager().dropWaitingToBeCached() == stream; }, 10000));

    // A newer request replaces the waiting drop; the caching of another drop
    // is ignored, the waiting drop's opens it once its file is there.
    const VSKDropRef waiting = uploadedDrop(QStringLiteral("w1"), QStringLiteral("wait.png"));
    // Kept so the true path can be put back later; pointing the drop at a file that does not exist
    // makes it count as uncached.
    const QUrl cachedFile = waiting->localURL();
    waiting->setLocalURL(QUrl::fromLocalFile(m_files->filePath("missing.png")));
    manager().openAnnotate(waiting, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager().dropWaitingToBeCached() == waiting; }, 10000));
    EXPECT_EQ(openCount(), 0);
    NotificationCenter::defaultCenter().post(DropCacheServices::VeskCachingFinishedNotification,
                                             QVariant::fromValue(stream));
    // The notice is worked off first, so an unchanged waiting drop means it was ignored and not
    // merely still queued.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_EQ(manager().dropWaitingToBeCached(), waiting);
    UserDefaults::standard().setInteger(QStringLiteral("kivraScreenshotAction"), 1); // open when ready
    waiting->setLocalURL(cachedFile);
    NotificationCenter::defaultCenter().post(DropCacheServices::VeskCachingFinishedNotification,
                                             QVariant::fromValue(waiting));
    ASSERT_TRUE(QTest::qWaitFor([] { return openCount() == 1; }, 10000));
    EXPECT_FALSE(manager().dropWaitingToBeCached());

    // The file of a drop asked for by its slug comes through another copy of
    // that drop (the drops list's, whose download was already running): its
    // notice opens the waiting one all the same; a drop without a slug is
    // matched by nothing but itself.
    const VSKDropRef fetched = uploadedDrop(QStringLiteral("w2"), QStringLiteral("fetched.png"));
    const QUrl fetchedFile = fetched->localURL();
    fetched->setLocalURL(QUrl::fromLocalFile(m_files->filePath("missing-too.png")));
    manager().openAnnotate(fetched, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager().dropWaitingToBeCached() == fetched; }, 10000));
    // Has neither slug nor name, so it must not match the waiting w2.
    VSKDropRef unnamed = VSKDrop::create();
    NotificationCenter::defaultCenter().post(DropCacheServices::VeskCachingFinishedNotification,
                                             QVariant::fromValue(unnamed));
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_EQ(manager().dropWaitingToBeCached(), fetched);
    VSKDropRef listCopy = VSKDrop::create();
    listCopy->setSlug(QStringLiteral("w2"));
    listCopy->setName(QStringLiteral("fetched.png"));
    // The file goes to the waiting drop; listCopy has the same slug but no URL, so its notice
    // serves only as the signal.
    fetched->setLocalURL(fetchedFile);
    NotificationCenter::defaultCenter().post(DropCacheServices::VeskCachingFinishedNotification,
                                             QVariant::fromValue(listCopy));
    ASSERT_TRUE(QTest::qWaitFor([] { return openCount() == 2; }, 10000));
    EXPECT_FALSE(manager().dropWaitingToBeCached());
}

TEST_F(AnnotateManagerTest, EveryDropOnDiskOpensItsWindowButALostCaptureOpensNone)
{
    const QString clip = m_files->filePath(QStringLiteral("made.mp4"));
    ASSERT_TRUE(VideoTest::makeClip(clip, 2, true));
    QFile made(clip);
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    // One real clip serves three rows: whole as recording.mp4 and voice.m4a, and cut to its first
    // 300 bytes as a file that cannot be played.
    const QByteArray movie = made.readAll();
    int hidden = 0;
    VeskAnnotateManager::hooks().hideMainWindow = [&hidden] { ++hidden; };
    // The three views exclude each other: the loop checks all three pointers for each row, so a
    // wrong extra view fails as well as a missing one.
    enum Shown
    {
        Canvas,
        TrimEditor,
        Placeholder
    };
    const struct
    {
        QString name;
        QByteArray bytes;
        Shown shown;
    } cases[] = {
        {QStringLiteral("recording.mp4"), movie, TrimEditor},
        {QStringLiteral("voice.m4a"), movie, TrimEditor},
        {QStringLiteral("report.pdf"), QByteArray("%PDF-1.4\n%%EOF\n"), Placeholder},
        // Files no decoder reads: the placeholder with Download, no error.
        {QStringLiteral("broken.png"), QByteArray("not a picture"), Placeholder},
        {QStringLiteral("cut short.mp4"), movie.left(300), Placeholder},
        {QStringLiteral("picture.png"), QByteArray(), Canvas},
    };
    int slug = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Slugs run from d1 to d6, so no row can be taken for a drop opened before.
        const VSKDropRef drop = uploadedDrop(QStringLiteral("d%1").arg(++slug), c.name, c.bytes);
        const int before = hidden;
        AnnotateWindowController* controller = open(drop, false);
        ASSERT_TRUE(controller);
        EXPECT_EQ(hidden, before + 1) << "the main window steps aside";
        ViewerContentViewController* viewer = controller->contentViewController();
        ASSERT_TRUE(viewer);
        EXPECT_EQ(viewer->canvasViewController() != nullptr, c.shown == Canvas);
        EXPECT_EQ(videoEditControllerOf(viewer) != nullptr, c.shown == TrimEditor);
        EXPECT_EQ(viewer->placeholderView() != nullptr, c.shown == Placeholder);
        if (c.shown == TrimEditor) {
            VeskVideoEditController* editor = videoEditControllerOf(viewer);
            EXPECT_EQ(editor->annotationURL(), drop->localURL());
            EXPECT_TRUE(QTest::qWaitFor([&] { return editor->clipDuration() > 0; }, 15000));
        }
        // The window's own copy of the drop is the one it was given.
        EXPECT_EQ(controller->drop(), drop);
        // Closed before the next row, because open() measures against the number of windows
        // already there.
        controller->forceCloseWindow();
        ASSERT_TRUE(QTest::qWaitFor([] { return openCount() == 0; }, 10000));
    }

    // A capture whose picture is not in memory any more: no window.
    VSKDropRef lost = VSKDrop::create();
    // Unlike in freshCapture(), nothing is put into ImageCache, so there is no picture to open.
    lost->setUuid(VSKAPIv5::generateUUID());
    lost->setName(QStringLiteral("lost.png"));
    manager().openAnnotate(lost, true);
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_EQ(openCount(), 0);
}

TEST_F(AnnotateManagerTest, UploadOutcomesReachOnlyTheWindowOfTheirDrop)
{
    // Two windows whose drops have the same name.
    AnnotateWindowController* mine =
        open(uploadedDrop(QStringLiteral("m1"), QStringLiteral("same.png")), false);
    AnnotateWindowController* other =
        open(uploadedDrop(QStringLiteral("o1"), QStringLiteral("same.png")), false);
    ASSERT_TRUE(mine && other);
    // The notices are posted by hand and carry an upload made for the drop. As both drops are
    // named same.png, a match by name would reach the wrong window too.
    const auto post = [](const QString& name, const VSKDropRef& drop) {
        NotificationCenter::defaultCenter().post(name, QVariant::fromValue(VeskUpload::uploadForDrop(drop)));
    };

    post(VeskUpload::FailedNotification, mine->drop());
    ASSERT_TRUE(QTest::qWaitFor([&] { return mine->currentDocument()->isDocumentEdited(); }, 10000));
    EXPECT_EQ(mine->annotationStatus(), AnnotateWindowController::StatusChanged);
    EXPECT_TRUE(mine->overlayViewController()->isShown());
    // Looked at after the first window has reacted, so the same notice has had its chance to reach
    // this one.
    EXPECT_FALSE(other->currentDocument()->isDocumentEdited());
    EXPECT_EQ(other->annotationStatus(), AnnotateWindowController::StatusNothingToSave);
    EXPECT_FALSE(other->overlayViewController()->isShown());

    post(VeskUpload::CancelledNotification, other->drop());
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->overlayViewController()->isShown(); }, 10000));
    EXPECT_EQ(other->annotationStatus(), AnnotateWindowController::StatusChanged);
    EXPECT_FALSE(other->currentDocument()->isDocumentEdited()) << "a cancel does not mark the document";

    // A completed upload with "close" recorded closes its own window only.
    mine->setSaveAnnotationVia(1);
    // Both windows are set to close after saving, so a notice that reached both would close both.
    other->setSaveAnnotationVia(1);
    const QString otherSlug = other->drop()->slug();
    post(VeskUpload::CompletedNotification, other->drop());
    ASSERT_TRUE(QTest::qWaitFor([&] { return openCount() == 1; }, 10000));
    EXPECT_EQ(manager().currentOpenedDrops().first().window.data(), mine);
    // The window left open still holds its own choice of closing, untouched by the other's upload.
    EXPECT_EQ(mine->saveAnnotationVia(), 1);
}

TEST_F(AnnotateManagerTest, AnUploadForAWindowNoLongerOpenDoesNothing)
{
    AnnotateWindowController* controller = open(freshCapture(), true);
    ASSERT_TRUE(controller);
    int initiated = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        VeskUpload::InitiatedNotification, [&initiated](const Notification&) { ++initiated; });
    const QString path = m_files->filePath("export.png");
    QImage(10, 10, QImage::Format_RGB32).save(path);
    bool completed = false;
    Document* document = controller->currentDocument();
    controller->annotateWindow()->closeWithoutAsking();
    // Checked without a wait: the entry leaves the list during the close call.
    ASSERT_EQ(openCount(), 0);
    LogCapture log;
    manager().uploadFile(QUrl::fromLocalFile(path), QStringLiteral("export.png"), document, controller, {},
                         {}, 0, [&completed](VSKDropRef, std::optional<VSKError>) { completed = true; });
    // The log line is the sign that the request was handled; without it, the checks for nothing
    // sent could pass simply by looking too early.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return log.anyContains("[annotate] upload for a window that is not open: nothing sent"); },
        10000));
    EXPECT_TRUE(MainThreadMarks::waitForQueued());
    // The observer writes to a local, so it is removed before that goes out of scope.
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(initiated, 0);
    // The callback is not called at all, not even with an error.
    EXPECT_FALSE(completed);
}
