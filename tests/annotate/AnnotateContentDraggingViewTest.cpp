/*
 * Checks the drag handle against a fake owner that supplies the file and logs each focus call. The
 * first two tests call pasteboardData directly and look at the data, the remembered URL and the
 * drag image. The last two put the handle in a shown window, press it, and report drag results
 * through draggingEnded to check when, and whether, the owner is told to come back.
 */
#include "annotate/canvas/AnnotateContentDraggingView.h"
#include "annotate/canvas/AnnotateContentDraggingViewDelegate.h"

#include "foundation/MainThreadMarks.h"

#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

// An owner that hands out one file and records the focus calls with the time
// since the drag began.
struct RecordingOwner : AnnotateContentDraggingViewDelegate
{
    QUrl file;
    // When set, the completion is stored instead of called, so the test can answer after the
    // handle has stopped waiting.
    bool answerLater = false;
    std::function<void(const QUrl&)> lateCompletion;
    // Pairs of the focus and close arguments, in call order; focusTimes has the matching moment at
    // the same index.
    std::vector<std::pair<bool, bool>> focusCalls;
    std::vector<qint64> focusTimes;
    // The test must start it before a focus call is due, as toggleWindowFocus reads it.
    QElapsedTimer clock;

    void imageForDraggingViewWithCompletion(const std::function<void(const QUrl& file)>& completion) override
    {
        if (answerLater)
            lateCompletion = completion;
        else
            completion(file);
    }
    void toggleWindowFocus(bool focus, bool close) override
    {
        focusCalls.emplace_back(focus, close);
        focusTimes.push_back(clock.elapsed());
    }
};

QString writePicture(const QTemporaryDir& folder, const QString& name, QSize size)
{
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    const QString path = folder.filePath(name);
    picture.save(path, "PNG");
    return path;
}

} // namespace

TEST(AnnotateContentDraggingView, DragCarriesOneFileUrlItemAndA30PercentImage)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case
    {
        QString file;
        QSize picture; // empty: not a picture
        QSize dragImage;
    };
    // The image is 30 percent of the picture, with each side raised to at least 50 on its own.
    // 1000 x 600 gives 300 x 180; 100 x 80 would give 30 x 24 and becomes 50 x 50; 120 x 900 would
    // give 36 x 270 and becomes 50 x 270, so proportions can change. The movie expects 0 x 0, the
    // size of a null pixmap.
    const Case cases[] = {
        {QStringLiteral("wide.png"), {1000, 600}, {300, 180}},
        {QStringLiteral("small.png"), {100, 80}, {50, 50}},
        {QStringLiteral("tall.png"), {120, 900}, {50, 270}},
        {QStringLiteral("movie.mp4"), {}, {0, 0}},
    };
    RecordingOwner owner;
    // One handle serves all cases, so the movie, coming after a picture, also shows that the
    // earlier image is not kept.
    AnnotateContentDraggingView handle(&owner);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        QString path;
        if (c.picture.isEmpty()) {
            path = folder.filePath(c.file);
            QFile movie(path);
            ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
            movie.write(QByteArray(2048, '\x11'));
        } else {
            path = writePicture(folder, c.file, c.picture);
        }
        owner.file = QUrl::fromLocalFile(path);
        // The caller owns the returned data, hence the unique_ptr.
        std::unique_ptr<QMimeData> data(handle.pasteboardData());
        ASSERT_TRUE(data);
        EXPECT_EQ(data->formats(), AnnotateContentDraggingView::writableTypes());
        EXPECT_EQ(data->formats(), QStringList{QStringLiteral("text/uri-list")});
        ASSERT_EQ(data->urls().size(), 1);
        EXPECT_EQ(data->urls().first(), owner.file);
        EXPECT_EQ(handle.draggingUrl(), owner.file);
        // A file that is no picture is still dragged, only without an image.
        EXPECT_EQ(handle.dragImage().size(), c.dragImage);
    }
    // Preparing the data must not move the owner's window; that belongs to the press and the end
    // of the drag.
    EXPECT_TRUE(owner.focusCalls.empty());
}

TEST(AnnotateContentDraggingView, WithoutAnAnswerDuringTheCallTheDragCarriesNothing)
{
    QTemporaryDir folder;
    const QUrl first = QUrl::fromLocalFile(writePicture(folder, QStringLiteral("a.png"), {200, 200}));
    RecordingOwner owner;
    owner.file = first;
    AnnotateContentDraggingView handle(&owner);
    // The data is deleted at once; only the URL the handle remembers matters for the checks that
    // follow.
    std::unique_ptr<QMimeData>(handle.pasteboardData());
    ASSERT_EQ(handle.draggingUrl(), first);

    // An answer after returning is not used and keeps the previous file.
    owner.answerLater = true;
    EXPECT_EQ(handle.pasteboardData(), nullptr);
    ASSERT_TRUE(owner.lateCompletion);
    // Calling the stored completion after pasteboardData has returned must be harmless and change
    // nothing.
    owner.lateCompletion(QUrl::fromLocalFile(folder.filePath(QStringLiteral("late.png"))));
    EXPECT_EQ(handle.draggingUrl(), first);

    // An empty answer: no data either, and the previous file stays.
    owner.answerLater = false;
    owner.file = QUrl();
    EXPECT_EQ(handle.pasteboardData(), nullptr);
    EXPECT_EQ(handle.draggingUrl(), first);

    AnnotateContentDraggingView orphan;
    EXPECT_EQ(orphan.pasteboardData(), nullptr);
    EXPECT_FALSE(orphan.pixmap().isNull()) << "the handle shows the drag icon after set-up";
}

TEST(AnnotateContentDraggingView, OwnerStepsAsideAtThePressAndComesBackHalfASecondAfterTheDrop)
{
    QTemporaryDir folder;
    // Declared before the window, so it outlives the handle, which the window deletes as its
    // child.
    RecordingOwner owner;
    owner.file = QUrl::fromLocalFile(writePicture(folder, QStringLiteral("shot.png"), {400, 300}));
    QWidget window;
    window.resize(300, 200);
    auto* handle = new AnnotateContentDraggingView(&owner, &window);
    handle->setGeometry(10, 10, 130, 36);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // A press starts the drag; here no target takes it, so it ends as refused.
    owner.clock.start();
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(20, 18));
    // Checked straight after the press, without waiting: the owner has to step aside within the
    // press itself.
    ASSERT_GE(owner.focusCalls.size(), 1u);
    EXPECT_EQ(owner.focusCalls[0], std::make_pair(false, false));
    EXPECT_EQ(handle->draggingUrl(), owner.file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.focusCalls.size() == 2; }, 10000));
    EXPECT_EQ(owner.focusCalls[1], std::make_pair(true, false));
    // Leaves 50 ms of slack below the half second, so a timer that fires slightly early does not
    // fail the test.
    EXPECT_GE(owner.focusTimes[1] - owner.focusTimes[0], 450);

    // A drop that copied the file: back with close set, not before half a second.
    owner.focusCalls.clear();
    owner.focusTimes.clear();
    owner.clock.restart();
    // Called directly with the outcome, as no real target here would accept the drop.
    handle->draggingEnded(Qt::CopyAction);
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(300)); // before the half second
    EXPECT_TRUE(owner.focusCalls.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !owner.focusCalls.empty(); }, 10000));
    EXPECT_EQ(owner.focusCalls[0], std::make_pair(true, true));
    EXPECT_GE(owner.focusTimes[0], 450);

    // A move or a refused drop does not count as copied.
    owner.focusCalls.clear();
    // Only a copy sets close; after a move the owner comes back with close false.
    handle->draggingEnded(Qt::MoveAction);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !owner.focusCalls.empty(); }, 10000));
    EXPECT_EQ(owner.focusCalls[0], std::make_pair(true, false));
}

TEST(AnnotateContentDraggingView, PressWithoutOwnerDragsNothingAndHandleGoingAwayCancelsTheComeback)
{
    QWidget window;
    auto* handle = new AnnotateContentDraggingView(nullptr, &window);
    handle->setGeometry(0, 0, 130, 36);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(handle->draggingUrl().isEmpty());

    RecordingOwner owner;
    handle->setDelegate(&owner);
    // Schedules the comeback while an owner is set; clearing the delegate on the next line must
    // keep the pending call from reaching it.
    handle->draggingEnded(Qt::CopyAction);
    handle->setDelegate(nullptr);
    // Waits well past the half second, so a call that was merely late would still be caught.
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(700)); // past the half second
    EXPECT_TRUE(owner.focusCalls.empty());
}
