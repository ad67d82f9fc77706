// The floating panel after a screenshot (offscreen): how long it stays, the
// close timer under the pointer, and what its buttons do before and after the
// service created the drop.

#include "capture/KivraThumbnailWindowController.h"

#include "annotate/canvas/AnnotateContentDraggingView.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/VeskPath.h"
#include "foundation/VeskPreferences.h"
#include "foundation/VeskPreferencesKeys.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/Pasteboard.h"

#include "support/RecordingAnalytics.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// A real PNG and not arbitrary bytes, because a test decodes the written drag file and expects 40
// by 30 pixels.
QByteArray pngBytes()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Delivers the enter event without moving the real pointer. Nothing sends the matching leave, so
// tests must call leave() themselves, innermost widget first.
void enter(QWidget* widget)
{
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(widget, &event);
}

void leave(QWidget* widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

class ThumbnailPanelTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        // The fixture keeps its own reference to the recorder, so tests can read the events after
        // the reporter has received them.
        analytics = std::make_shared<RecordingAnalytics>();
        AnalyticsReporter::install(analytics);
        // The hook is static and captures this fixture, so it must be cleared before the fixture
        // is destroyed. It replaces the editor: a click on the annotate button only adds an entry
        // to the list.
        KivraThumbnailWindowController::openAnnotate = [this](const VSKDropRef& drop, bool fromCommand) {
            opened.append({drop, fromCommand});
        };
    }
    void TearDown() override
    {
        // Undone in reverse, with the base class last. A hook left in place would write into a
        // destroyed fixture when a later test clicks annotate.
        KivraThumbnailWindowController::openAnnotate = nullptr;
        AnalyticsReporter::install(nullptr);
        KivraTest::TearDown();
    }
    // Builds an upload from bytes, with no drop yet, as the panel sees it right after a capture.
    // The fresh uuid matters because it is part of the drag file's path: two uploads with the same
    // name still get separate directories.
    VeskUploadRef imageUpload(const QString& name = QStringLiteral("Screenshot 1.png"))
    {
        VeskUploadRef upload = VeskUpload::uploadForFileWithName(name, pngBytes());
        upload->setFilename(name);
        upload->setUuid(QUuid::createUuid().toString(QUuid::WithoutBraces));
        return upload;
    }
    // The drop as it looks once the service has answered. The uuid is fixed, so a test that needs
    // a second, different drop must replace it.
    static VSKDropRef dropWithLink()
    {
        VSKDropRef drop = VSKDrop::create();
        drop->setUuid(QStringLiteral("0190c0de-0000-7000-8000-000000000001"));
        drop->setSlug(QStringLiteral("abc"));
        drop->setName(QStringLiteral("Screenshot 1.png"));
        drop->setShareURL(QUrl(QStringLiteral("https://kivra.example/abc")));
        return drop;
    }
    // Joins name and source with a slash. An event without a source therefore ends in a bare
    // slash, as in "post_capture_panel_dragged/", and tests must include it.
    QStringList eventNames() const
    {
        QStringList names;
        for (const auto& event : analytics->events())
            names.append(event.name + QLatin1Char('/') + event.source);
        return names;
    }

    std::shared_ptr<RecordingAnalytics> analytics;
    // One entry for each time the editor was opened: the drop, and the flag that is true for a
    // provisional drop and false for one the service made.
    QList<std::pair<VSKDropRef, bool>> opened;
};

} // namespace

TEST_F(ThumbnailPanelTest, PreviewTimeChoosesHowLongThePanelStays)
{
    // The setting is an index, not a time. Values 0 to 3 choose a duration, 4 keeps the panel open
    // until it is closed, and an unknown value such as 9 falls back to the 5000 ms of index 0.
    const struct
    {
        int previewTime;
        int intervalMs; // 0: no close timer
    } cases[] = {{0, 5000}, {1, 10000}, {2, 15000}, {3, 30000}, {4, 0}, {9, 5000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.previewTime);
        // Written before the panel is constructed, since the timer already runs when the
        // constructor returns; the panel is not even shown here.
        UserDefaults::standard().setInteger(VeskPreferencesKeys::PreviewTime, c.previewTime);
        KivraThumbnailWindowController panel(imageUpload());
        EXPECT_EQ(panel.closeTimerRunning(), c.intervalMs != 0);
        if (c.intervalMs) {
            EXPECT_EQ(panel.closeTimerIntervalMs(), c.intervalMs);
        }
    }
}

TEST_F(ThumbnailPanelTest, PointerOnThePanelHoldsTheCloseTimer)
{
    KivraThumbnailWindowController panel(imageUpload());
    panel.show();
    // Entering the preview stops the timer at once, so the panel cannot vanish under the pointer.
    enter(panel.imageView());
    EXPECT_FALSE(panel.closeTimerRunning());
    // While the pointer is over a button the status line describes that button; leaving it brings
    // the status back.
    enter(panel.copyLinkButton());
    EXPECT_EQ(panel.textLabel()->text(), QStringLiteral("Copy link"));
    leave(panel.copyLinkButton());
    // Two leave events in a row, from the button and then from the preview, must still end with a
    // single running timer.
    leave(panel.imageView());
    // One timer, with the full duration from the last exit.
    EXPECT_TRUE(panel.closeTimerRunning());
    EXPECT_EQ(panel.closeTimerIntervalMs(), 5000);
    // No link is copied before the service has made the drop.
    EXPECT_EQ(panel.textLabel()->text(), QStringLiteral("Uploading…"));
}

TEST_F(ThumbnailPanelTest, CopyLinkWaitsForTheDrop)
{
    VeskUploadRef upload = imageUpload();
    KivraThumbnailWindowController panel(upload);
    // Without a drop there is no link to copy. The click is kept as a wish, and the panel stays
    // open so that it can be fulfilled later.
    panel.copyLinkButton()->click();
    EXPECT_EQ(panel.textLabel()->text(), QStringLiteral("Uploading…"));
    EXPECT_FALSE(panel.isClosing());

    // Another upload starting changes nothing.
    VeskUploadRef other = imageUpload(QStringLiteral("Other.png"));
    VSKDropRef otherDrop = dropWithLink();
    // Differs from the uuid in dropWithLink(), so the two uploads cannot be mistaken for each
    // other by their drops.
    otherDrop->setUuid(QStringLiteral("0190c0de-0000-7000-8000-000000000099"));
    other->setDrop(otherDrop);
    upload->setDrop(VSKDropRef());
    // The notification reaches every open panel and carries the upload it is about. The panel has
    // to compare that with its own upload, or it would adopt a stranger's drop and link.
    NotificationCenter::defaultCenter().post(VeskUpload::StartedNotification, QVariant::fromValue(other));
    EXPECT_FALSE(panel.drop());

    upload->setDrop(dropWithLink());
    // The drop is set before the notification is posted, because the panel picks it up while
    // handling it.
    NotificationCenter::defaultCenter().post(VeskUpload::StartedNotification, QVariant::fromValue(upload));
    ASSERT_TRUE(panel.drop());
    // The earlier click is honoured without a second one, and the status line says so.
    EXPECT_EQ(panel.textLabel()->text(), QStringLiteral("Link copied"));
    // The panel was never shown, so isVisible() would be false for every child. isVisibleTo() asks
    // whether the button would be visible if the panel were.
    EXPECT_TRUE(panel.copyLinkButton()->isVisibleTo(&panel));
    panel.copyLinkButton()->click();
    EXPECT_TRUE(panel.isClosing());
    EXPECT_EQ(Pasteboard::general()->text(), QStringLiteral("https://kivra.example/abc"));
    // Both clicks are counted, including the one that had to wait for the drop.
    EXPECT_EQ(eventNames().count(QStringLiteral("post_capture_panel_copy_link/button")), 2);
}

TEST_F(ThumbnailPanelTest, CopyContentBeforeTheDropCopiesTheDragFileAndStays)
{
    VeskUploadRef upload = imageUpload();
    KivraThumbnailWindowController panel(upload);
    const QString dragFile = panel.dragURL().toLocalFile();
    EXPECT_EQ(dragFile,
              QDir(VeskPath::draggingCacheDirectory()).filePath(upload->uuid() + "/Screenshot 1.png"));
    // Decoding the file proves that it exists and holds the complete image as soon as the
    // constructor has returned.
    EXPECT_EQ(QImage(dragFile).size(), QSize(40, 30)) << "the bytes were written for dragging";
    panel.copyContentButton()->click();
    EXPECT_FALSE(panel.isClosing());
    EXPECT_EQ(panel.textLabel()->text(), QStringLiteral("Content copied"));
    // What lands on the clipboard is the URL of the drag file. value(0) yields an empty URL if
    // there is none, so a failure shows as a mismatch and not as a crash.
    EXPECT_EQ(Pasteboard::general()->urls().value(0), panel.dragURL());
    // Copying before the drop exists is not reported as an event, unlike the copy link click.
    EXPECT_FALSE(eventNames().contains(QStringLiteral("post_capture_copy_content/button")));
    // Every later refresh says the same.
    leave(panel.imageView());
    EXPECT_EQ(panel.textLabel()->text(), QStringLiteral("Content copied"));
}

TEST_F(ThumbnailPanelTest, DragFileOfUploadsWithoutNameOrWithTheirOwnFile)
{
    // Without a name: <cache>/dropNameMising/<uuid>/.
    VeskUploadRef unnamed = VeskUpload::create();
    unnamed->setFileData(pngBytes());
    KivraThumbnailWindowController first(unnamed);
    // Only the directory is checked, since the upload has no name from which a file name could be
    // expected.
    EXPECT_TRUE(
        QFileInfo(QDir(VeskPath::draggingCacheDirectory()).filePath("dropNameMising/" + unnamed->uuid()))
            .isDir());

    // A file and no bytes: dragging delivers the upload's own file.
    const QString own = QDir(TestEnvironment::root()).filePath(QStringLiteral("own.png"));
    QFile file(own);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngBytes());
    // Closed before the upload is made from it, so that the bytes are on disk and not in the
    // buffer.
    file.close();
    VeskUploadRef fromFile = VeskUpload::uploadForFile(QUrl::fromLocalFile(own));
    KivraThumbnailWindowController second(fromFile);
    QUrl delivered;
    // The completion runs before this call returns, which is why the URL can be checked on the
    // next line. The call itself also reports the drag event.
    second.imageForDraggingViewWithCompletion([&](const QUrl& url) { delivered = url; });
    EXPECT_EQ(delivered, QUrl::fromLocalFile(own));
    EXPECT_TRUE(eventNames().contains(QStringLiteral("post_capture_panel_dragged/")));
}

TEST_F(ThumbnailPanelTest, AnnotateDuringTheUploadOpensAProvisionalDrop)
{
    VeskUploadRef upload = imageUpload();
    KivraThumbnailWindowController panel(upload);
    // The service has not made a drop, so the panel builds one from the upload's own uuid and
    // name. The upload came from bytes, so these must first be saved to a file that the editor can
    // open.
    panel.annotateButton()->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.at(0).second);
    EXPECT_EQ(opened.at(0).first->uuid(), upload->uuid());
    EXPECT_EQ(opened.at(0).first->name(), upload->filename());
    EXPECT_TRUE(upload->fileURL().isLocalFile()) << "the bytes were saved to a file";
    EXPECT_TRUE(QFileInfo::exists(upload->fileURL().toLocalFile()));
    EXPECT_TRUE(panel.isClosing());

    // With a drop the editor opens it through the cache.
    VeskUploadRef second = imageUpload();
    // Set before the panel is constructed, so this panel has a drop from the start and makes no
    // provisional one.
    second->setDrop(dropWithLink());
    KivraThumbnailWindowController withDrop(second);
    withDrop.annotateButton()->click();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_FALSE(opened.at(1).second);
    EXPECT_EQ(opened.at(1).first, second->drop());
}

TEST_F(ThumbnailPanelTest, StatusLineFollowsTheCopySettingAndDragsThatEnd)
{
    // With the value 1 the status line reads "Content copied" from the start, although the upload
    // has no drop; with the default setting it would read "Uploading…".
    UserDefaults::standard().setInteger(VeskPreferencesKeys::CopyLinkType, 1);
    KivraThumbnailWindowController panel(imageUpload());
    EXPECT_EQ(panel.textLabel()->text(), QStringLiteral("Content copied"));

    // A drag that ends as a move: full opacity again, and the panel stays.
    panel.toggleWindowFocus(false, false);
    // Qt stores a window's opacity in 255 steps, so 0.3 reads back as 76/255, about 0.298. An
    // exact comparison would fail.
    EXPECT_NEAR(panel.windowOpacity(), 0.3, 0.01);
    panel.toggleWindowFocus(true, false);
    EXPECT_NEAR(panel.windowOpacity(), 1.0, 0.01);
    EXPECT_FALSE(panel.isClosing());
    // A copy closes it only while the setting says so.
    UserDefaults::standard().setBool(VeskPreferencesKeys::CloseQuickPreviewAfterDragging, false);
    panel.toggleWindowFocus(true, true);
    EXPECT_FALSE(panel.isClosing());
    // Changed on a panel that is already open: the setting is read when the drag ends, not when
    // the panel is made.
    UserDefaults::standard().setBool(VeskPreferencesKeys::CloseQuickPreviewAfterDragging, true);
    panel.toggleWindowFocus(true, true);
    EXPECT_TRUE(panel.isClosing());
}

TEST_F(ThumbnailPanelTest, PreviewImageIsADragHandleHandingOutTheDragFile)
{
    // Switched on so that closing is possible at all. The panel staying open at the end then shows
    // that the drop was refused, not that the setting was off.
    UserDefaults::standard().setBool(VeskPreferencesKeys::CloseQuickPreviewAfterDragging, true);
    KivraThumbnailWindowController panel(imageUpload());
    AnnotateContentDraggingView* handle = panel.draggingView();
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->parentWidget(), panel.imageView());
    EXPECT_EQ(handle->geometry(), panel.imageView()->rect());
    EXPECT_TRUE(handle->pixmap().isNull()) << "no icon over the preview";
    // The handle covers the whole preview, so it has to lie below the buttons; on top it would
    // take their clicks.
    EXPECT_EQ(panel.imageView()->childAt(panel.closeButton()->geometry().center()), panel.closeButton());

    // The caller owns the returned data, so the test wraps it to free it.
    std::unique_ptr<QMimeData> data(handle->pasteboardData());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->formats(), QStringList{QStringLiteral("text/uri-list")});
    EXPECT_EQ(data->urls(), QList<QUrl>{panel.dragURL()});

    // A press on the preview starts the drag: the panel dims, and a refused
    // drop brings it back half a second later without closing it.
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(100, 80));
    // The panel dims while the press is handled; the drag itself starts later, from the event
    // loop, hence the waits below.
    EXPECT_NEAR(panel.windowOpacity(), 0.3, 0.01);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return eventNames().contains(QStringLiteral("Annotations drag started/")); }, 5000));
    EXPECT_TRUE(eventNames().contains(QStringLiteral("post_capture_panel_dragged/")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.windowOpacity() > 0.99; }, 5000));
    EXPECT_FALSE(panel.isClosing());
}
