// Share, its failures and opening an uncached drop, against the local service.
#include "foundation/MainThreadMarks.h"
#include "upload/UploadPipelineFixture.h"

#include "annotate/canvas/AnnotationCanvasViewController.h"
#include "annotate/canvas/Document.h"
#include "annotate/editor/AnnotateWindowController.h"
#include "annotate/editor/VeskAnnotateManager.h"
#include "annotate/editor/VeskAnnotateWindow.h"
#include "annotate/export/Export.h"
#include "annotate/export/ExportFiles.h"
#include "annotate/graphics/ArrowNormal.h"
#include "drops/DropCacheServices.h"
#include "foundation/VeskPath.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/images/ImageCache.h"
#include "mainwindow/OverlayView.h"
#include "mainwindow/OverlayViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/Pasteboard.h"
#include "service/VSKAPIv5.h"

#include <QApplication>
#include <QImage>
#include <QTest>

namespace {
const QString CloseAfterSaveKey = QStringLiteral("closeWindowOnAnnotationSave");

// Runs the editor against the upload pipeline. SetUp connects the shared upload controller's
// didCreateDrop to the annotate manager and watches for uploads that start; TearDown undoes both,
// since the controller and the notification center outlive the test.
class AnnotateSavingTest : public UploadPipelineFixture
{
protected:
    static VeskAnnotateManager& manager() { return VeskAnnotateManager::sharedManager(); }

    void SetUp() override
    {
        UploadPipelineFixture::SetUp();
        VeskAnnotateManager::registerAnnotateDefaults();
        m_didCreate = VeskUploadController::sharedController().didCreateDrop;
        VeskUploadController::sharedController().didCreateDrop = [](const VSKDropRef& drop) {
            VeskAnnotateManager::sharedManager().dropCreated(drop);
        };
        // The export is gone once its upload is stored: its bytes are read as the upload starts.
        m_exportToken = NotificationCenter::defaultCenter().addObserver(
            VeskUpload::InitiatedNotification, [this](const Notification& n) {
                // The value is null when the notice carries anything but an upload. Otherwise the
                // file is read during the notice itself, and exportedBytes holds the latest
                // upload's content.
                if (const VeskUploadRef upload = n.object.value<VeskUploadRef>())
                    exportedBytes = bytesOf(upload->fileURL().toLocalFile());
            });
    }
    void TearDown() override
    {
        // First of all, because the observer captures this and closing windows below could still
        // cause notices.
        NotificationCenter::defaultCenter().removeObserver(m_exportToken);
        for (const auto& entry : manager().currentOpenedDrops())
            if (entry.window)
                entry.window->forceCloseWindow();
        EXPECT_TRUE(QTest::qWaitFor([] { return manager().currentOpenedDrops().isEmpty(); }, 10000));
        VeskUploadController::sharedController().didCreateDrop = m_didCreate;
        // Undoes the unusable folder that one test sets, before the base class tears down.
        VeskPath::setPlatformTemporaryDirectoryProviderForTesting({});
        UploadPipelineFixture::TearDown();
    }

    static int openCount() { return int(manager().currentOpenedDrops().size()); }
    static AnnotateWindowController* open(const VSKDropRef& drop, bool fromAnnotation, int timeoutMs = 10000)
    {
        const int before = openCount();
        manager().openAnnotate(drop, fromAnnotation);
        if (!QTest::qWaitFor([&] { return openCount() > before; }, timeoutMs))
            return nullptr;
        AnnotateWindowController* controller = manager().currentOpenedDrops().last().window;
        if (!QTest::qWaitFor([&] { return controller->window() && controller->window()->isVisible(); },
                             10000))
            return nullptr;
        return controller;
    }
    static VSKDropRef freshCapture()
    {
        VSKDropRef drop = VSKDrop::create();
        drop->setUuid(VSKAPIv5::generateUUID());
        // The first eight characters of the uuid keep the names of captures apart, as in "Capture
        // 1a2b3c4d.png".
        drop->setName(QStringLiteral("Capture %1.png").arg(drop->uuid().left(8)));
        QImage picture(400, 260, QImage::Format_ARGB32);
        picture.fill(QColor(30, 90, 160));
        ImageCache::shared().setImage(picture, drop->folderId());
        return drop;
    }
    static void addArrow(Document* document)
    {
        auto arrow = Graphic::createAtPoint<ArrowNormal>(QPointF(40, 40), nullptr);
        arrow->resizeByMovingHandle(1, QPointF(200, 150), false);
        // release() passes the arrow to the document, which owns it from here on; the index equal
        // to the current count puts it after the graphics already there.
        document->insertGraphics({arrow.release()}, {int(document->graphics().size())});
    }
    // The exported file the editor handed to the upload pipeline.
    QString exportedFile() const
    {
        // The latest upload counts. With no upload yet the path is empty.
        return records.isEmpty() ? QString() : records.last()->fileURL().toLocalFile();
    }

    QByteArray exportedBytes;

private:
    std::function<void(const VSKDropRef&)> m_didCreate;
    NotificationCenter::Token m_exportToken{};
};
} // namespace

TEST_F(AnnotateSavingTest, ShareStoresTheExportAndCopiesItsLinkThenClosesOrShowsShareAgain)
{
    for (const bool closeAfterSave : {true, false}) {
        SCOPED_TRACE(closeAfterSave ? "close after save" : "stay open");
        // Forgets the first pass, so exportedFile() and the other checks look at this pass's
        // upload.
        records.clear();
        UserDefaults::standard().setBool(CloseAfterSaveKey, closeAfterSave);
        // 0 copies the share link; another test covers 1 for the picture and 2 for the direct
        // link.
        UserDefaults::standard().setInteger(QStringLiteral("copyLinkType"), 0);
        const VSKDropRef capture = freshCapture();
        // A QPointer, since with closing after save the controller can go away by itself during
        // the test.
        QPointer<AnnotateWindowController> controller(open(capture, true));
        ASSERT_TRUE(controller);
        addArrow(controller->currentDocument());
        // A precondition: saving has to have something to send, or waitForEnd() would wait for
        // nothing.
        ASSERT_TRUE(controller->shouldUploadNewContent());

        controller->saveTapped(true);
        const VeskUploadRef upload = waitForEnd();
        ASSERT_TRUE(upload);
        ASSERT_EQ(upload->state(), VeskUpload::StateCompleted);
        const VSKDropRef drop = upload->drop();
        ASSERT_TRUE(drop);
        // The drop that comes back from the upload keeps the capture's uuid, so both records name
        // the same item.
        EXPECT_EQ(drop->uuid(), capture->uuid());
        EXPECT_EQ(upload->uploadActionType(), 2u);
        const QByteArray exported = exportedBytes;
        ASSERT_FALSE(exported.isEmpty());
        // Byte for byte, so the service holds exactly the exported file; the next check shows that
        // it is a readable picture.
        EXPECT_EQ(storedBytesOf(drop->slug()), exported);
        EXPECT_FALSE(QImage::fromData(exported).isNull());
        // The export has done its work: its folder goes with it.
        ASSERT_TRUE(ExportFiles::isExport(QUrl::fromLocalFile(exportedFile())))
            << exportedFile().toStdString();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !QFileInfo::exists(QFileInfo(exportedFile()).path()); }, 10000));
        // Copying may follow the end of the upload, so the clipboard is polled.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Pasteboard::general()->text() == drop->shareURL().toString(); }, 10000))
            << Pasteboard::general()->text().toStdString();

        if (closeAfterSave) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return openCount() == 0; }, 10000));
        } else {
            ASSERT_TRUE(controller);
            EXPECT_TRUE(QTest::qWaitFor([&] { return controller->annotationStatus() == 0u; }, 10000))
                << controller->annotationStatus();
            EXPECT_TRUE(controller->window()->isVisible());
            EXPECT_EQ(controller->lockCount(), 0u);
            EXPECT_FALSE(controller->currentDocument()->isDocumentEdited());
            controller->annotateWindow()->closeWithoutAsking();
            EXPECT_TRUE(QTest::qWaitFor([&] { return openCount() == 0; }, 10000));
        }
    }
}

TEST_F(AnnotateSavingTest, AFailedUpdateKeepsTheEditsAndShowsTheError)
{
    UserDefaults::standard().setBool(CloseAfterSaveKey, false);
    // A drop the service does not hold (any more): its new version fails.
    VSKDropRef gone = VSKDrop::create();
    // The slug makes this an uploaded drop, so saving sends a new version of it instead of
    // creating a drop; the local service knows no such slug.
    gone->setSlug(QStringLiteral("gone404"));
    gone->setUuid(VSKAPIv5::generateUUID());
    gone->setName(QStringLiteral("gone.png"));
    const QString path = QDir(VeskPath::temporaryDirectory()).filePath("gone.png");
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    ASSERT_TRUE(picture.save(path));
    // With its file at hand the drop opens at once and no download is needed.
    gone->setLocalURL(QUrl::fromLocalFile(path));
    QPointer<AnnotateWindowController> controller(open(gone, false));
    ASSERT_TRUE(controller);
    ASSERT_FALSE(controller->currentDocument()->createdFromAnnotate());
    addArrow(controller->currentDocument());

    // The outer optional tells whether the callback came at all, as it may come with a null drop.
    // The inner one tells a failure, which has an error, from a cancel, which has none.
    std::optional<std::pair<VSKDropRef, std::optional<VSKError>>> outcome;
    controller->processAnnotationContentForUpload(
        QStringList{AnnotateWindowController::ScreenshotActionPreference}, QVariant(),
        [&outcome](const VSKDropRef& drop, const std::optional<VSKError>& error) {
            outcome.emplace(drop, error);
        },
        0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 30000));
    EXPECT_TRUE(outcome->second.has_value()) << "a failure is not a cancellation";
    // Past the second after which a cancel would clear the document, timed
    // before this mark.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    // 1100 ms is just past that second; checked sooner, the edits would still be there even if
    // they were about to be cleared.
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(1100));
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->annotationStatus(), 1u);
    EXPECT_TRUE(controller->currentDocument()->isDocumentEdited());
    EXPECT_TRUE(controller->overlayViewController()->isShown());
    // The service refused the file (no such drop): the window says so, and
    // does not ask to try again; no other message is added.
    EXPECT_EQ(controller->overlayViewController()->view()->message(), "The service refused the file (404).");
    EXPECT_TRUE(controller->overlayViewController()->view()->subMessage().isEmpty());
    // A failed save releases its locks as a successful one does.
    EXPECT_EQ(controller->lockCount(), 0u);
    EXPECT_TRUE(controller->window()->isVisible());
}

TEST_F(AnnotateSavingTest, AnExportThatCannotBeWrittenUnlocksShowsTheErrorAndUploadsNothing)
{
    UserDefaults::standard().setBool(CloseAfterSaveKey, false);
    // Folders cannot be made there: the export has nowhere to go.
    VeskPath::setPlatformTemporaryDirectoryProviderForTesting([] { return QStringLiteral("/dev/full"); });
    // /dev/full is a device, so no folder can be made under it. The window opens all the same,
    // because the capture's picture is taken from ImageCache.
    QPointer<AnnotateWindowController> controller(open(freshCapture(), true));
    ASSERT_TRUE(controller);
    addArrow(controller->currentDocument());
    bool called = false;
    // The callback stands for the action that follows a good export, so it must not run here.
    controller->prepareForAction(2, nullptr, [&called](const VSKDropRef&) { called = true; });
    // The overlay can show before the failure is fully dealt with, so a second wait looks for the
    // unlocking and the new status.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->overlayViewController()->isShown(); }, 10000));
    // The failure handled: the window unlocked and marked changed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return controller && controller->lockCount() == 0 && controller->annotationStatus() == 1u; },
        10000));
    // Gives an upload still queued the time to appear before records is checked for being empty.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_EQ(controller->lockCount(), 0u);
    EXPECT_TRUE(records.isEmpty());
    EXPECT_FALSE(called);
    EXPECT_TRUE(controller->currentDocument()->isDocumentEdited());
    EXPECT_EQ(controller->annotationStatus(), 1u);
}

TEST_F(AnnotateSavingTest, AnUncachedDropOpensOnceCachedOrIsAnnouncedAsReady)
{
    QImage picture(220, 140, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    const QString path = QDir(VeskPath::temporaryDirectory()).filePath("remote.png");
    ASSERT_TRUE(picture.save(path));
    for (const int screenshotAction : {1, 0}) {
        SCOPED_TRACE(screenshotAction);
        records.clear();
        // The service starts empty in each pass, so the second cannot meet the first one's drop.
        s_server->clear();
        // 0 while the drop is made; the value under test is set only before the drop is asked for,
        // so it bears on that request alone.
        UserDefaults::standard().setInteger(QStringLiteral("kivraScreenshotAction"), 0);
        VSKDropRef created;
        VeskUploadController::sharedController().createDropWithUpload(
            VeskUpload::uploadForFile(QUrl::fromLocalFile(path)), 1,
            [&created](VSKDropRef drop, std::optional<VSKError>) { created = drop; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return created != nullptr; }, 30000));
        // Its file is not on this computer (any more): removed once the
        // upload has placed its copy in the cache (in the background) and
        // that work has ended, so that the copy cannot come back after the
        // removal. (Until then the drop can count as cached through the
        // upload's own copy, which the cache then takes over.)
        const VSKDropRef remote = created;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return QFileInfo(remote->prepareCacheURL().toLocalFile()).isFile(); }, 30000));
        ASSERT_TRUE(VSKDrop::waitForCacheValidations(30000));
        ASSERT_TRUE(MainThreadMarks::waitForQueued());
        // Both the cached file and the URL have to go, as either could make the drop count as
        // cached.
        QFile::remove(remote->prepareCacheURL().toLocalFile());
        remote->setLocalURL(QUrl());
        // If it still counted as cached, the editor would open without a download and the waiting
        // would go untested.
        ASSERT_FALSE(remote->isCached());

        UserDefaults::standard().setInteger(QStringLiteral("kivraScreenshotAction"), screenshotAction);
        manager().openAnnotate(remote, false);
        // A notice an earlier check of the same drop left behind, delivered
        // while the download still runs, must not open an empty editor.
        NotificationCenter::defaultCenter().post(DropCacheServices::VeskCachingFinishedNotification,
                                                 QVariant::fromValue(remote));
        if (screenshotAction == 1) {
            ASSERT_TRUE(QTest::qWaitFor([] { return openCount() == 1; }, 30000));
            AnnotateWindowController* controller = manager().currentOpenedDrops().first().window;
            // An editor opened by the early notice would have no image, so this tells the right
            // opening from the wrong one.
            ASSERT_TRUE(controller->currentDocument()->image());
            EXPECT_FALSE(controller->currentDocument()->createdFromAnnotate());
            controller->forceCloseWindow();
            ASSERT_TRUE(QTest::qWaitFor([] { return openCount() == 0; }, 10000));
        } else {
            // With 0 the finished download is announced by title and no window opens.
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return noticeTitles().contains("Item is ready to open"); }, 30000))
                << noticeTitles().join(", ").toStdString();
            EXPECT_EQ(openCount(), 0);
        }
    }
}

TEST_F(AnnotateSavingTest, ShareCopiesThePictureOrTheDirectLinkAsTheCopyTypeSays)
{
    UserDefaults::standard().setBool(CloseAfterSaveKey, false);
    for (const int copyType : {1, 2}) {
        SCOPED_TRACE(copyType);
        records.clear();
        UserDefaults::standard().setInteger(QStringLiteral("copyLinkType"), copyType);
        // The direct link is a setting of accounts that may copy it.
        VeskPreferences::setCopyDirectLinkEnabled(copyType == 2);
        // A known text, so that the checks below cannot pass on what the previous pass or test
        // left on the clipboard.
        Pasteboard::general()->writeText(QStringLiteral("before"));
        QPointer<AnnotateWindowController> controller(open(freshCapture(), true));
        ASSERT_TRUE(controller);
        addArrow(controller->currentDocument());
        // A second arrow reaches past the picture's edge: the upload grows the picture to hold it.
        const AnnotationCanvasViewController* canvas = controller->canvasViewController();
        ASSERT_TRUE(canvas);
        // Taken from the canvas, because graphics are placed in its coordinates, where the picture
        // need not start at (0, 0).
        const QRectF picture = canvas->currentImageRectPosition();
        auto beyond = Graphic::createAtPoint<ArrowNormal>(picture.center(), nullptr);
        // Ends 50 units right of the picture's edge. For a picture at (0, 0) of 400 by 260 the
        // arrow runs from (200, 130) to (450, 150).
        beyond->resizeByMovingHandle(1, QPointF(picture.right() + 50, picture.center().y() + 20), false);
        controller->currentDocument()->insertGraphics(
            {beyond.release()}, {int(controller->currentDocument()->graphics().size())});

        controller->saveTapped(true);
        const VeskUploadRef upload = waitForEnd();
        ASSERT_TRUE(upload);
        ASSERT_EQ(upload->state(), VeskUpload::StateCompleted);
        const VSKDropRef drop = upload->drop();
        ASSERT_TRUE(drop);
        if (copyType == 1) {
            // The picture with its arrow, as a file the clipboard names.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !Pasteboard::general()->urls().isEmpty(); }, 10000));
            const QUrl copied = Pasteboard::general()->urls().first();
            ASSERT_TRUE(copied.isLocalFile());
            const QImage pasted(copied.toLocalFile());
            ASSERT_FALSE(pasted.isNull()) << copied.toLocalFile().toStdString();
            // The very picture the service stored, grown to hold the arrow past the edge.
            const QImage uploaded = QImage::fromData(storedBytesOf(drop->slug()));
            ASSERT_FALSE(uploaded.isNull());
            // 400 is the capture's own width, so anything wider shows that the picture grew.
            EXPECT_GT(uploaded.width(), 400);
            EXPECT_EQ(pasted.size(), uploaded.size());
            // Images in different formats can compare as unequal even when they look alike, so
            // both are first brought to RGB32.
            EXPECT_EQ(pasted.convertToFormat(QImage::Format_RGB32),
                      uploaded.convertToFormat(QImage::Format_RGB32));
            // The copied picture stays while it can be pasted, and goes when the clipboard moves on.
            ASSERT_TRUE(ExportFiles::isExport(copied));
            // Nothing signals that a file was kept, so a short pause gives a premature removal
            // time to happen.
            QTest::qWait(200);
            EXPECT_TRUE(QFileInfo::exists(copied.toLocalFile()));
            // New content on the clipboard ends the need for the copied file, and its whole folder
            // must then go.
            Pasteboard::general()->writeText(QStringLiteral("something else"));
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return !QFileInfo::exists(QFileInfo(copied.toLocalFile()).path()); }, 10000))
                << Pasteboard::general()->text().toStdString() << " "
                << QUrl::toStringList(Pasteboard::general()->urls()).join(' ').toStdString();
        } else {
            ASSERT_FALSE(drop->directURL().isEmpty());
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    // Encoded in full, so a space in the link would be compared as %20 and not as
                    // a blank.
                    return Pasteboard::general()->text() == drop->directURL().toString(QUrl::FullyEncoded);
                },
                10000))
                << Pasteboard::general()->text().toStdString();
        }
        // exportedFile() is the file that was uploaded, whose folder goes with either copy type;
        // with type 1 the clipboard has moved on by now.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !QFileInfo::exists(QFileInfo(exportedFile()).path()); }, 10000))
            << "the uploaded export stays";
        // The window stays open after this save, so it is closed by hand before the next pass
        // counts windows.
        controller->annotateWindow()->closeWithoutAsking();
        EXPECT_TRUE(QTest::qWaitFor([&] { return openCount() == 0; }, 10000));
    }
}
