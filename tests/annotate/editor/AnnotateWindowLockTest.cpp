// Locking the window while saving or processing, the save button's states, and
// the notifications that lock, unlock or close a window.
#include "annotate/editor/EditorWindowFixture.h"
#include "foundation/MainThreadMarks.h"

#include "foundation/KivraNotificationNames.h"
#include "mainwindow/OverlayViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "service/VeskPusherClient.h"
#include "video/VideoEdit.h"

#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QMessageBox>
#include <QPushButton>

namespace {

// A button without an opacity effect counts as fully opaque. The cast also gives null for no
// effect or for one of another kind, so both cases return 1.0.
double alphaOf(const QWidget* button)
{
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(button->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// Can return null, as the PDF case below allows for. Callers that read from the button rely on a
// window that has one.
QPushButton* saveButton(const EditorWindow& editor)
{
    return editor.controller->contentViewController()->saveDropButton();
}

} // namespace

// The lock is a count: two locks need two unlocks, and the blocker, the overlay and the dimmed
// button stay until the count is back at 0.
TEST_F(EditorWindowTest, LocksNestAndTheLastUnlockRestoresShare)
{
    EditorWindow editor;
    ASSERT_TRUE(saveButton(editor));
    editor.controller->lockUI();
    editor.controller->lockUI(true);
    EXPECT_EQ(editor.controller->lockCount(), 2u);
    ASSERT_TRUE(editor.controller->modalWindow());
    ASSERT_TRUE(editor.controller->overlayView());
    // The blocker is modal to this window only, and the content is dimmed.
    auto* blocker = qobject_cast<QDialog*>(editor.controller->modalWindow());
    ASSERT_TRUE(blocker);
    EXPECT_EQ(blocker->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(blocker->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), blocker);
    // The overlay has to cover the whole window. A smaller one would leave part of the content
    // looking usable.
    EXPECT_EQ(editor.controller->overlayView()->geometry(), editor.window->rect());
    const QImage dimmed = editor.controller->overlayView()->grab().toImage();
    // An opacity of 0.3 is 0.3 × 255 = 76.5 in an 8-bit alpha channel, hence 77. The tolerance of
    // 2 absorbs rounding.
    EXPECT_NEAR(qAlpha(dimmed.pixel(5, 5)), 77, 2);
    EXPECT_FALSE(editor.controller->segmentedControl()->isEnabled());
    // The first lock set the status: saving.
    EXPECT_EQ(saveButton(editor)->text(), "Saving");
    EXPECT_DOUBLE_EQ(alphaOf(saveButton(editor)), 0.3);

    // From 2 to 1: the window is still locked, so nothing visible may change yet.
    editor.controller->unlockUI();
    EXPECT_EQ(editor.controller->lockCount(), 1u);
    EXPECT_TRUE(editor.controller->modalWindow());
    EXPECT_EQ(saveButton(editor)->text(), "Saving");

    // From 1 to 0: this unlock takes down the blocker and the overlay and gives the controls back.
    editor.controller->unlockUI();
    EXPECT_EQ(editor.controller->lockCount(), 0u);
    EXPECT_FALSE(editor.controller->modalWindow());
    EXPECT_FALSE(editor.controller->overlayView());
    EXPECT_TRUE(editor.controller->segmentedControl()->isEnabled());
    EXPECT_EQ(saveButton(editor)->text(), "Share");
    EXPECT_DOUBLE_EQ(alphaOf(saveButton(editor)), 1.0);
    // Qt's own record of the active modal widget may clear only after further events, so it's
    // polled. While it remained set, input would still be held back.
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000));

    // An unlock at 0 changes nothing.
    editor.controller->unlockUI();
    // The count stops at 0, so a surplus unlock can't cancel out a later lock.
    EXPECT_EQ(editor.controller->lockCount(), 0u);
    EXPECT_EQ(saveButton(editor)->text(), "Share");
}

// The cases run one after another on the same window, so each starts from the look the previous
// one left behind.
TEST_F(EditorWindowTest, SaveButtonFollowsTheStatusForPicturesAndVideosOnly)
{
    struct Case
    {
        unsigned status;
        QString title;
        double alpha;
        double pointSize;
    };
    // The order matters. Dimmed and plain states alternate, so every known status has to change
    // the button, and 7 follows 1 so that "Share", 1.0 and 13 are what it must leave alone.
    const Case cases[] = {
        {2, "Saving", 0.3, 13}, {0, "Share", 1.0, 13}, {3, "Processing", 0.3, 10},
        {1, "Share", 1.0, 13},  {7, "Share", 1.0, 13}, // an unknown status changes nothing
    };
    EditorWindow editor;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        editor.controller->setAnnotationStatus(c.status);
        EXPECT_EQ(saveButton(editor)->text(), c.title);
        EXPECT_DOUBLE_EQ(alphaOf(saveButton(editor)), c.alpha);
        EXPECT_DOUBLE_EQ(saveButton(editor)->font().pointSizeF(), c.pointSize);
    }

    EditorWindow other("notes.pdf");
    // A PDF window may have no save button at all, so its text is compared only when there is one.
    const QString before = saveButton(other) ? saveButton(other)->text() : QString();
    other.controller->setAnnotationStatus(2);
    if (saveButton(other)) {
        EXPECT_EQ(saveButton(other)->text(), before);
    }
    // The status itself is refused too, not just the button's new look.
    EXPECT_NE(other.controller->annotationStatus(), 2u);
}

TEST_F(EditorWindowTest, AnEditMarksTheStatusChangedAndTheDocumentSetsItFromNewContent)
{
    EditorWindow editor;
    EXPECT_EQ(editor.controller->annotationStatus(), 0u);
    editor.addRectangle(QRectF(10, 10, 40, 40));
    // The edited mark may arrive in a later turn of the event loop. The status is read only once
    // it's there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.document->isDocumentEdited(); }, 5000));
    EXPECT_EQ(editor.controller->annotationStatus(), 1u);

    // A fresh capture counts as new content from the start.
    EditorWindow capture("capture.png", QSize(200, 100), false);
    auto* document = new Document(capture.controller);
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size has uninitialised pixels, so it's filled before use.
    image.fill(Qt::white);
    document->setImage(std::make_unique<Image>(image));
    // Set before the document is handed over, so the controller already finds the flag when it
    // takes the document and starts at status 1 without any edit.
    document->setCreatedFromAnnotate(true);
    capture.document = document;
    capture.controller->setDocument(document);
    EXPECT_EQ(capture.controller->annotationStatus(), 1u);
}

// Both windows listen on the same notification center. Every post but the sign-out carries a drop,
// and that drop decides which window reacts.
TEST_F(EditorWindowTest, NotificationsForThisDropLockCloseOrLeaveTheWindow)
{
    EditorWindow mine;
    EditorWindow other("other.png");
    auto& center = NotificationCenter::defaultCenter();

    // Processing of this window's drop: "Processing" in 10-point type, then "Share".
    center.post("UserRequestedTrimCut", QVariant::fromValue(mine.drop));
    // Read straight after the post with no waiting, so the lock has to happen while the
    // notification is being delivered.
    EXPECT_EQ(mine.controller->lockCount(), 1u);
    EXPECT_EQ(other.controller->lockCount(), 0u);
    EXPECT_EQ(saveButton(mine)->text(), "Processing");
    EXPECT_DOUBLE_EQ(saveButton(mine)->font().pointSizeF(), 10);
    center.post("TrimCutCompleted", QVariant::fromValue(mine.drop));
    EXPECT_EQ(mine.controller->lockCount(), 0u);
    EXPECT_EQ(saveButton(mine)->text(), "Share");

    // A creation push for this drop ends its fresh-capture state; others leave it.
    mine.document->setCreatedFromAnnotate(true);
    // The other window's drop goes first: once the flag is cleared, a wrong match could no longer
    // be seen.
    center.post(VeskPusherClient::DropCreatedNotification, QVariant::fromValue(other.drop));
    EXPECT_TRUE(mine.document->createdFromAnnotate());
    center.post(VeskPusherClient::DropCreatedNotification, QVariant::fromValue(mine.drop));
    EXPECT_FALSE(mine.document->createdFromAnnotate());

    // A deletion of another drop leaves the window; of its own drop closes it.
    mine.document->updateChangeCount(Document::ChangeDone);
    // Neither window shows this drop, so both have to survive its deletion.
    const VSKDropRef stranger = VSKDrop::initWithDictionary({{"name", "shot.png"}, {"slug", "elsewhere"}});
    center.post(VeskPusherClient::DropDeletedNotification, QVariant::fromValue(stranger));
    // Queued work runs first. A close that was merely postponed would otherwise slip past the two
    // checks below.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_TRUE(mine.window);
    EXPECT_TRUE(other.window);
    center.post(VeskPusherClient::DropDeletedNotification, QVariant::fromValue(mine.drop));
    // The pointer turns null when the window object is destroyed, so hiding the window wouldn't be
    // enough.
    EXPECT_TRUE(QTest::qWaitFor([&] { return mine.window.isNull(); }, 5000));
    ASSERT_TRUE(other.window);

    // Signing out closes every editor window, edited or not.
    other.document->updateChangeCount(Document::ChangeDone);
    center.post(KivraNotificationNames::AccountDidSignOut);
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.window.isNull(); }, 5000));
}

// Runs twice, with closing after a save off and then on. Each round first refuses an upload and
// then lets one succeed, while the picture window stands by with an edit of its own.
TEST_F(EditorWindowTest, AVideoSaveReachesOnlyItsOwnWindowAndAFailureKeepsTheEdits)
{
    auto& center = NotificationCenter::defaultCenter();
    for (const bool closeAfterSave : {false, true}) {
        SCOPED_TRACE(closeAfterSave ? "close after save" : "stay open");
        // Set before the windows are created, so they live under one setting for the whole round.
        UserDefaults::standard().setBool(QStringLiteral("closeWindowOnAnnotationSave"), closeAfterSave);
        EditorWindow picture;
        EditorWindow video("clip.mp4");
        // Two drops not on the service yet: no slugs, only their uuids differ.
        EditorWindow fresh("fresh.png");
        const VSKDropRef unsent = VSKDrop::initWithDictionary({{"name", "clip.mp4"}, {"uuid", "u-unsent"}});
        fresh.drop->setSlug(QString());
        picture.addRectangle(QRectF(20, 20, 80, 60));
        ASSERT_TRUE(QTest::qWaitFor([&] { return picture.document->isDocumentEdited(); }, 5000));

        // Runs pending events after each post, so that work queued by the handlers gets a turn
        // before the checks.
        const auto post = [&](const QString& name, const VSKDropRef& drop, const QVariantMap& info = {}) {
            center.post(name, QVariant::fromValue(drop), info);
            QCoreApplication::processEvents();
        };
        post(VideoEdit::UserMadeEdit(), video.drop);
        EXPECT_TRUE(video.document->isDocumentEdited());
        EXPECT_FALSE(fresh.document->isDocumentEdited());
        // Both this drop and the fresh window's have no slug. Comparing slugs alone would take
        // them for the same drop and mark the wrong window edited.
        post(VideoEdit::UserMadeEdit(), unsent);
        EXPECT_FALSE(fresh.document->isDocumentEdited()) << "an empty slug is no match";

        // A refused upload: the video window comes back edited, unlocked, with the error.
        post(VideoEdit::VideoEditUploadBegan(), video.drop);
        // With closing on, the window is only hidden while the upload runs. Otherwise it stays
        // visible under one lock.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return closeAfterSave ? !video.window->isVisible() : video.controller->lockCount() == 1; },
            5000));
        const PlatformError refused{QStringLiteral("VSKErrorDomain"), 3, {}, QStringLiteral("Server error")};
        post(VideoEdit::VideoEditUploadFinished(), video.drop, VideoEdit::finishedUserInfo(false, refused));
        // The hidden window has to outlive the upload, because a failure brings the same window
        // back with its edits.
        ASSERT_TRUE(video.window);
        EXPECT_TRUE(QTest::qWaitFor([&] { return video.window->isVisible(); }, 5000));
        EXPECT_EQ(video.controller->lockCount(), 0u);
        EXPECT_TRUE(video.document->isDocumentEdited());
        // Back to changed, not left at saving, so the edits still count as unsaved.
        EXPECT_EQ(video.controller->annotationStatus(), AnnotateWindowController::StatusChanged);
        // The window says why once: its overlay, or a sheet where a movie's
        // surface would cover the overlay.
        // (The saving overlay fades out under a sheet.)
        QPointer<QMessageBox> sheet;
        // The two flags must differ: exactly one of overlay and visible sheet passes. Both at
        // once, as while the overlay fades, or neither keeps the poll going.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                sheet = video.window->findChild<QMessageBox*>(QStringLiteral("saveErrorBox"));
                return video.controller->overlayViewController()->isShown() != (sheet && sheet->isVisible());
            },
            5000));
        // Closed here so that the sheet isn't still up when the second upload begins.
        if (sheet)
            sheet->close();

        // A stored upload: only the video window is clean (or closed); the picture keeps its arrows.
        post(VideoEdit::VideoEditUploadBegan(), video.drop);
        post(VideoEdit::VideoEditUploadFinished(), video.drop,
             VideoEdit::finishedUserInfo(true, std::nullopt));
        if (closeAfterSave) {
            // The window is gone in this branch, so nothing else of the video editor is checked.
            // The other branch can still look at its lock and document.
            EXPECT_TRUE(QTest::qWaitFor([&] { return video.window.isNull(); }, 5000));
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return video.controller->lockCount() == 0; }, 5000));
            EXPECT_FALSE(video.document->isDocumentEdited());
        }
        // Through both uploads the picture must stay open, unlocked and edited, with its one
        // rectangle. A handler that ignored the drop would have locked it or marked it saved.
        ASSERT_TRUE(picture.window);
        EXPECT_TRUE(picture.window->isVisible());
        EXPECT_EQ(picture.controller->lockCount(), 0u);
        EXPECT_TRUE(picture.document->isDocumentEdited());
        EXPECT_EQ(picture.document->graphics().size(), 1);
    }
}
