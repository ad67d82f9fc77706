// The video editor on a real X display with the local service, real ffmpeg
// and generated clips: dragging and clamping the terminals, trims and cuts
// that build on each other, saving into the same drop, the notifications in
// order, and the cached file replaced only after a successful upload.
//
// The cases need Qt on the xcb platform, so each wrapper runs this executable
// again on a private Xvfb display with one group of cases.
#include "foundation/VeskPath.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "service/ActionTypeCode.h"
#include "support/XvfbDisplay.h"
#include "upload/UploadPipelineFixture.h"
#include "video/VeskMediaInfo.h"
#include "video/VideoEdit.h"
#include "video/VideoTestSupport.h"
#include "video/ui/VeskAVPlayer.h"
#include "video/ui/VeskTerminal.h"
#include "video/ui/VeskTimeLabel.h"
#include "video/ui/VeskVideoEditController.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The editor's cases run only where this variable is set; elsewhere the fixture skips them. The
// wrappers pass its name along to the run they start on the private display.
const char* kOnDisplayVariable = "KIVRA_VIDEO_EDITOR_ON_X11";

// Runs the cases that match the filter in a second process and fails with that process's whole
// output as the message.
void runOnDisplay(const char* filter)
{
    XvfbDisplay display;
    ASSERT_TRUE(display.isRunning()) << "Xvfb did not start";
    // Starts as a failure, so a run that never reports an exit code does not count as passed.
    int exitCode = -1;
    const QByteArray output =
        display.runTestsHere(kOnDisplayVariable, QString::fromLatin1(filter), &exitCode);
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ]")) << output.toStdString();
    // A skipped case leaves gtest's exit code at 0, so without this check a run in which the
    // fixture skipped everything would look like a success.
    EXPECT_FALSE(output.contains("[  SKIPPED ]")) << output.toStdString();
}

} // namespace

TEST(VideoEditorOnX11, DragAndClamp)
{
    // The filter holds the beginning of a case's name. A case that is renamed or added needs a
    // matching filter in one of these wrappers, or it is only ever skipped in an ordinary run.
    runOnDisplay("VideoEditorTest.Drag*");
}

TEST(VideoEditorOnX11, EditsAndSaves)
{
    // The colon separates two patterns of one gtest filter, so both cases share one process and
    // one display.
    runOnDisplay("VideoEditorTest.TrimThenCut*:VideoEditorTest.AFailedUpload*");
}

TEST(VideoEditorOnX11, EditorsKeepTheirOwnResults)
{
    runOnDisplay("VideoEditorTest.Editors*");
}

TEST(VideoEditorOnX11, ASaveOutlivesItsEditor)
{
    runOnDisplay("VideoEditorTest.ASaveOutlives*");
}

TEST(VideoEditorOnX11, UnappliedSelectionAndReadableControls)
{
    runOnDisplay("VideoEditorTest.AnUnapplied*");
}

TEST(VideoEditorOnX11, RefusalsAndFailures)
{
    runOnDisplay("VideoEditorTest.Refus*");
}

namespace {

// Drives a whole editor against the local service. A case makes a drop with videoDrop, shows it
// with open, moves the terminals, presses a button or calls the action, and then waits on the
// notifications. These come from the shared centre into posted, in order, so a case can compare
// the complete list and not just the last event.
class VideoEditorTest : public UploadPipelineFixture
{
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet(kOnDisplayVariable))
            GTEST_SKIP() << "runs inside VideoEditorOnX11 on its own display";
        // gtest calls TearDown even after a skip in SetUp; this flag tells it whether there is
        // anything to take down.
        m_setUp = true;
        UploadPipelineFixture::SetUp();
        m_clips = std::make_unique<QTemporaryDir>();
        for (const QString& name :
             {VideoEdit::UserMadeEdit(), VideoEdit::UserRequestedTrimCut(), VideoEdit::TrimCutCompleted(),
              VideoEdit::VideoEditUploadBegan(), VideoEdit::VideoEditUploadFailed()})
            m_tokens << NotificationCenter::defaultCenter().addObserver(
                name, [this, name](const Notification&) { posted << name; });
        // Observed apart from the others because its outcome lies in the user info. The outcome
        // becomes part of the recorded text, so a case waits for the name with ":success" or
        // ":failure" added; the bare name never matches.
        m_tokens << NotificationCenter::defaultCenter().addObserver(
            VideoEdit::VideoEditUploadFinished(), [this](const Notification& n) {
                posted << VideoEdit::VideoEditUploadFinished() + ":" +
                              (n.userInfo.value(VideoEdit::SuccessKey()).toBool() ? "success" : "failure");
            });
    }
    void TearDown() override
    {
        if (!m_setUp)
            return;
        editor.reset();
        // The observers capture this fixture, so they have to go before it does; the centre lives
        // on into the next case.
        for (const auto token : m_tokens)
            NotificationCenter::defaultCenter().removeObserver(token);
        // shownAlert searches all top-level windows of the process, so an alert left open here
        // would be found by the next case.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* alert = qobject_cast<KivraAlert*>(widget))
                alert->close();
        // The defaults are shared by the cases of one run, and a path to a missing ffmpeg must not
        // reach the next case.
        UserDefaults::standard().removeObject("ffmpegPath");
        m_clips.reset();
        UploadPipelineFixture::TearDown();
    }

    // A video drop on the service whose file is in the local cache.
    VSKDropRef videoDrop(double seconds, bool audio, const QString& name = QStringLiteral("clip.mp4"))
    {
        const QString clip = m_clips->filePath(name);
        // Failures return null because gtest's ASSERT macros need a function returning void; the
        // callers assert on the drop they get.
        if (!VideoTest::makeClip(clip, seconds, audio))
            return nullptr;
        const QJsonArray items =
            seedDrops(QJsonObject{{"name", name}, {"content_type", "video/mp4"}, {"action_type", "vi"}});
        if (items.isEmpty())
            return nullptr;
        VSKDropRef drop = VSKDrop::fromJSONObject(items.first().toObject());
        const QString cache = drop->prepareCacheURL().toLocalFile();
        // QFile::copy does not overwrite, so a file already in the cache would make the copy fail.
        QFile::remove(cache);
        EXPECT_TRUE(QFile::copy(clip, cache)) << cache.toStdString();
        drop->setLocalURL(QUrl::fromLocalFile(cache));
        return drop;
    }

    // Shows an editor of the drop and waits until its movie is ready.
    bool open(const VSKDropRef& drop)
    {
        // Destroys the editor held before. A case that wants several at once has to move each one
        // out first.
        editor = std::make_unique<VeskVideoEditController>(drop);
        editor->setCustomAnnotationURLWithUrl(drop->localURL());
        editor->resize(800, 520);
        editor->show();
        // The duration is 0 until the movie is loaded, and the terminals' places and times depend
        // on it, so no drag makes sense before this returns true.
        return QTest::qWaitForWindowExposed(editor.get()) &&
               QTest::qWaitFor([&] { return editor->clipDuration() > 0; }, 15000);
    }

    VeskTerminalsControl* terminals() const { return editor->terminalsControl(); }
    VeskAVPlayer* player() const { return editor->videoViewControl()->avPlayer(); }

    // Drags the terminal with the mouse so that its centre goes by dx pixels.
    void drag(VeskTerminal* terminal, int dx)
    {
        const QPoint grip(terminal->width() / 2, terminal->height() / 2);
        QWidget* track = terminal->parentWidget();
        // Points are kept in the track's coordinates, since the terminal's own shift with every
        // move it follows.
        const QPoint from = terminal->mapTo(track, grip);
        QTest::mousePress(terminal, Qt::LeftButton, {}, grip);
        for (int step = 1; step <= 5; ++step) {
            const QPoint to = from + QPoint(dx * step / 5, 0);
            QMouseEvent move(QEvent::MouseMove, terminal->mapFrom(track, to), track->mapToGlobal(to),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(terminal, &move);
        }
        QTest::mouseRelease(terminal, Qt::LeftButton, {}, terminal->mapFrom(track, from + QPoint(dx, 0)));
    }
    // Drags the terminal onto the time.
    void dragTo(VeskTerminal* terminal, qint64 time)
    {
        const QRectF track = terminals()->containerView()->geometry();
        // Goes past the mouse events to the control itself, because a mouse works in whole pixels
        // while xPosition gives fractions. The usual clamps still hold, so the order of two calls
        // matters when one terminal would have to pass the other.
        terminals()->terminalBeganDrag(terminal, QPointF(terminal->centerX(), 10));
        terminals()->terminalDragged(terminal, QPointF(terminals()->xPosition(time, track), 10));
    }

    bool waitFor(const QString& name, int count = 1, int timeoutMs = 30000)
    {
        // Counts everything since posted was last cleared. Before waiting for a second event of
        // the same name, clear the list or ask for a higher count; otherwise the earlier one ends
        // the wait at once.
        return QTest::qWaitFor([&] { return posted.count(name) >= count; }, timeoutMs);
    }
    static QByteArray bytes(const QUrl& url) { return bytesOf(url.toLocalFile()); }
    static double seconds(const QUrl& url)
    {
        const auto info = VeskMediaInfo::read(url.toLocalFile());
        // A file that cannot be read gives -1, which fails a comparison of lengths instead of
        // ending the process.
        return info ? info->durationMs / 1000.0 : -1;
    }
    KivraAlert* shownAlert() const
    {
        // The visibility check matters because a closed alert may still exist as a widget for a
        // while.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* alert = qobject_cast<KivraAlert*>(widget); alert && alert->isVisible())
                return alert;
        return nullptr;
    }

    std::unique_ptr<VeskVideoEditController> editor;
    QStringList posted;

private:
    bool m_setUp = false;
    std::unique_ptr<QTemporaryDir> m_clips;
    QList<NotificationCenter::Token> m_tokens;
};

} // namespace

TEST_F(VideoEditorTest, DragAndClampOnANinetySecondClip)
{
    const VSKDropRef drop = videoDrop(90, false);
    ASSERT_TRUE(drop);
    ASSERT_TRUE(open(drop));
    // The length is the one read from the encoded file, which need not be exactly 90 s; later
    // checks compare with clipDuration for that reason.
    EXPECT_NEAR(editor->clipDuration(), 90000, 100);
    EXPECT_EQ(editor->timeLabel()->text(), "0:00/01:30");
    VeskTerminal* left = terminals()->lTerminal();
    VeskTerminal* right = terminals()->rTerminal();
    EXPECT_EQ(right->timePosition(), editor->clipDuration());

    // The right terminal past the end stays exactly at the end; nothing else moves.
    drag(right, 200);
    EXPECT_EQ(right->timePosition(), editor->clipDuration());
    EXPECT_EQ(editor->timeLabel()->text(), "0:00/01:30");

    // A left drag of a quarter of the track: label, preview and buttons follow.
    const double quarter = terminals()->containerView()->width() / 4.0;
    drag(left, int(quarter));
    // From here on the checks use the time the drag really reached, since whole pixels seldom give
    // an exact quarter.
    const qint64 leftTime = left->timePosition();
    // On a track of about 800 px one pixel of this clip is some 112 ms, so 400 ms allows for a few
    // pixels.
    EXPECT_NEAR(leftTime, editor->clipDuration() / 4, 400);
    EXPECT_EQ(editor->timeLabel()->text(), formattedTime(leftTime / 1000.0) + "/01:30");
    EXPECT_EQ(left->timeLabel()->text(), formattedTime(leftTime / 1000.0));
    VeskPreviewerView* previewer = editor->videoViewControl()->previewerView();
    EXPECT_TRUE(previewer->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !previewer->isSeekInProgress(); }, 10000));
    EXPECT_EQ(previewer->shownTime(), leftTime) << "the preview ends on the terminal's last time";
    EXPECT_TRUE(editor->editButtonsControl()->cropButton()->isEnabled());
    EXPECT_TRUE(editor->editButtonsControl()->trimButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player()->isSeekInProgress(); }, 5000));
    EXPECT_EQ(player()->position(), leftTime) << "the player waits at the left terminal";

    // The right terminal onto the left one.
    drag(right, -int(right->centerX() - left->centerX()) - 40);
    // The drag aimed 40 px beyond the left terminal, so it is the clamp, not the pointer, that
    // makes the two equal.
    EXPECT_EQ(right->timePosition(), leftTime);
    EXPECT_NEAR(right->centerX(), left->centerX(), 0.5);

    // A click on the timeline moves the player there and shows the playhead.
    QWidget* timeline = terminals()->timeline();
    QTest::mouseClick(timeline, Qt::LeftButton, {}, QPoint(timeline->width() / 2, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player()->isSeekInProgress(); }, 5000));
    EXPECT_NEAR(player()->position(), editor->clipDuration() / 2, 200);
    EXPECT_TRUE(terminals()->playHead()->isVisible());
}

// Each edit works on the result of the one before, while the drop's own file stays as it was until
// a save has gone through. The button names mislead: cropButton keeps the selected part, and
// trimButton cuts it out.
TEST_F(VideoEditorTest, TrimThenCutOnThePreviousResultThenSaveIntoTheSameDrop)
{
    const VSKDropRef drop = videoDrop(6, true);
    ASSERT_TRUE(drop);
    const QByteArray original = bytes(drop->localURL());
    ASSERT_TRUE(open(drop));
    const QString slug = drop->slug();

    // Crop to 1 s .. 5 s.
    dragTo(terminals()->lTerminal(), 1000);
    dragTo(terminals()->rTerminal(), 5000);
    // Asserted, because the lengths expected further down only hold if the selection is right.
    ASSERT_NEAR(editor->leftTime(), 1000, 20);
    ASSERT_NEAR(editor->rightTime(), 5000, 20);
    editor->editButtonsControl()->cropButton()->click();
    ASSERT_TRUE(waitFor(VideoEdit::TrimCutCompleted()));
    // The whole list is compared: UserMadeEdit comes between the request and the completion, and
    // only when the edit gave a result.
    EXPECT_EQ(posted, (QStringList{VideoEdit::UserRequestedTrimCut(), VideoEdit::UserMadeEdit(),
                                   VideoEdit::TrimCutCompleted()}));
    const QUrl trimmed = editor->annotationURL();
    EXPECT_TRUE(trimmed.toLocalFile().startsWith(VeskPath::temporaryDirectory()))
        << trimmed.toString().toStdString();
    EXPECT_NEAR(seconds(trimmed), 4.0, 0.1);
    EXPECT_NEAR(editor->clipDuration(), 4000, 100);
    // The selection starts over on the new movie: the old 1000 to 5000 becomes 0 to its full
    // length.
    EXPECT_EQ(editor->leftTime(), 0);
    EXPECT_EQ(editor->rightTime(), editor->clipDuration());
    // The player plays the edited file, which is what a save uploads.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return player()->source() == trimmed && player()->isReadyToPlay(); }, 10000));
    EXPECT_EQ(bytes(drop->localURL()), original) << "the drop's file is untouched before a save";

    // Cut 1 s .. 2 s out of the trimmed movie.
    posted.clear();
    dragTo(terminals()->rTerminal(), 2000);
    dragTo(terminals()->lTerminal(), 1000);
    editor->editButtonsControl()->trimButton()->click();
    ASSERT_TRUE(waitFor(VideoEdit::TrimCutCompleted()));
    EXPECT_EQ(posted, (QStringList{VideoEdit::UserRequestedTrimCut(), VideoEdit::UserMadeEdit(),
                                   VideoEdit::TrimCutCompleted()}));
    const QUrl cut = editor->annotationURL();
    // 4 s less the selected second. Had the cut read the 6 s original, the result would last 5 s.
    EXPECT_NEAR(seconds(cut), 3.0, 0.1) << "the cut read the trimmed movie";
    EXPECT_NEAR(editor->clipDuration(), 3000, 100);
    // The player opened the new result, though it has the earlier one's name.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return player()->isReadyToPlay() && std::abs(player()->duration() - 3000) < 150; }, 10000))
        << player()->duration();
    // Other events may be recorded too, so only those of the editor are picked out, in their
    // order.
    QStringList edits;
    for (const auto& event : analytics->events())
        if (event.name.startsWith("video_edit_"))
            edits << event.name;
    EXPECT_EQ(edits, (QStringList{"video_edit_crop_performed", "video_edit_cut_performed"}));

    // Save with copyContent: the same drop gets the edited movie, and then the
    // cache holds it.
    posted.clear();
    // Read before the save, as the measure for both the service's copy and the cache afterwards.
    const QByteArray edited = bytes(cut);
    editor->saveTapped(true);
    ASSERT_TRUE(waitFor(VideoEdit::VideoEditUploadFinished() + ":success"));
    EXPECT_EQ(posted, (QStringList{VideoEdit::VideoEditUploadBegan(),
                                   VideoEdit::VideoEditUploadFinished() + ":success"}));
    const VeskUploadRef upload = waitForEnd();
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->state(), VeskUpload::StateCompleted);
    // The drop was seeded with the type "vi"; the edited movie goes up with type 4, whose code is
    // "av".
    EXPECT_EQ(upload->uploadActionType(), 4u);
    EXPECT_EQ(ActionTypeCode::forActionType(qint64(upload->uploadActionType())), "av");
    EXPECT_TRUE(upload->ignoresPreference("copyLinkToClipboard"));
    EXPECT_EQ(upload->fileURL(), cut);
    EXPECT_EQ(upload->drop()->slug(), slug);
    EXPECT_EQ(storedBytesOf(slug), edited);
    // The cache is compared only after the upload has completed, as it is replaced no earlier than
    // that.
    EXPECT_EQ(bytes(drop->prepareCacheURL()), edited);
}

TEST_F(VideoEditorTest, AFailedUploadLeavesTheCachedFileAsItWas)
{
    const VSKDropRef drop = videoDrop(3, false);
    ASSERT_TRUE(drop);
    const QByteArray original = bytes(drop->localURL());
    ASSERT_TRUE(open(drop));
    dragTo(terminals()->rTerminal(), 2000);
    editor->performTrim();
    ASSERT_TRUE(waitFor(VideoEdit::TrimCutCompleted()));
    // Makes sure there is an edited file to save; without one an unchanged cache would prove
    // nothing.
    ASSERT_NE(editor->annotationURL(), drop->localURL());

    // The upload fails: no account is signed in any more.
    signOut();
    posted.clear();
    editor->saveTapped();
    ASSERT_TRUE(waitFor(VideoEdit::VideoEditUploadFinished() + ":failure"));
    EXPECT_EQ(posted, (QStringList{VideoEdit::VideoEditUploadBegan(),
                                   VideoEdit::VideoEditUploadFinished() + ":failure"}));
    EXPECT_EQ(bytes(drop->prepareCacheURL()), original);
}

TEST_F(VideoEditorTest, RefusalsAndFailuresChangeNothing)
{
    // Without a drop: an edit or a save only tells the user.
    {
        VeskVideoEditController lone(nullptr);
        lone.setClipDuration(6000, 600);
        // The second argument is the number of units in a second: 6000 / 600 = 10 s, held as 10000
        // ms.
        EXPECT_EQ(lone.clipDuration(), 10000) << "durations are held in milliseconds";
        lone.performCut();
        // The alert does not have to be up when the call returns, so the case waits for it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownAlert() != nullptr; }, 3000));
        EXPECT_EQ(shownAlert()->messageText(), "Video edit error");
        shownAlert()->close();
        // Waits until the first alert is gone; otherwise the next wait could find it again and
        // read the old text.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownAlert() == nullptr; }, 10000));
        lone.saveTapped();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownAlert() != nullptr; }, 3000));
        EXPECT_EQ(shownAlert()->messageText(), "Video annotation error");
        shownAlert()->close();
        lone.updateDropWithMovie(QUrl::fromLocalFile("/tmp/x.mp4"), false);
        // A list of exactly one entry also shows that the refused cut and the refused save above
        // posted nothing.
        EXPECT_EQ(posted, QStringList{VideoEdit::VideoEditUploadFailed()});
        posted.clear();
    }

    const VSKDropRef drop = videoDrop(3, false);
    ASSERT_TRUE(drop);
    ASSERT_TRUE(open(drop));
    // The whole clip selected: a trim does nothing at all.
    editor->performTrim();
    // There is no event to wait for, so this gives a trim started by mistake time to post one.
    QTest::qWait(300);
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_FALSE(editor->editButtonsControl()->trimButton()->isEnabled()) << "nothing outside the selection";

    // ffmpeg missing: the edit ends without output and nothing changes.
    VideoTest::useFFmpeg("/nonexistent/ffmpeg");
    dragTo(terminals()->rTerminal(), 2000);
    const QUrl source = editor->annotationURL();
    editor->performTrim();
    ASSERT_TRUE(waitFor(VideoEdit::TrimCutCompleted()));
    // Completion is posted for a failed edit as well; what tells the two apart is that
    // UserMadeEdit is absent.
    EXPECT_EQ(posted, (QStringList{VideoEdit::UserRequestedTrimCut(), VideoEdit::TrimCutCompleted()}));
    EXPECT_EQ(editor->annotationURL(), source);
    EXPECT_EQ(player()->source(), drop->localURL());
    EXPECT_NEAR(editor->rightTime(), 2000, 20) << "the selection stays";
    editor.reset();

    // A sound-only drop has no cut; a live-stream drop is named as an MP4.
    const VSKDropRef sound = videoDrop(2, true, QStringLiteral("voice.mp3.mp4"));
    // Seeded like the drop of the trim and cut case, with sound and the same content type; the
    // .mp3 inside its name is what sets it apart.
    ASSERT_TRUE(sound);
    VeskVideoEditController soundEditor(sound);
    QAbstractButton* cutButton = soundEditor.editButtonsControl()->trimButton();
    EXPECT_FALSE(cutButton->isEnabled());
    EXPECT_TRUE(VeskEditButtonsControl::isTransparent(cutButton));
    // Crop stands alone in the middle of the edit buttons' place, as wide as
    // with both buttons.
    soundEditor.resize(800, 520);
    soundEditor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&soundEditor));
    QAbstractButton* cropButton = soundEditor.editButtonsControl()->cropButton();
    const QWidget* group = cropButton->parentWidget();
    EXPECT_FALSE(cutButton->isVisible());
    EXPECT_NEAR(cropButton->geometry().center().x(), group->rect().center().x(), 1);
    EXPECT_GE(group->width(), cropButton->width() * 2);
    // A later update of the buttons must not bring the cut back for such a drop.
    soundEditor.editButtonsControl()->updateEnabled(10, 2);
    EXPECT_FALSE(cutButton->isEnabled());
    VSKDropRef live = VSKDrop::create();
    live->setName("Recording 3.m3u8");
    // Making the editor is enough to rename the drop itself, before anything is edited or saved.
    VeskVideoEditController liveEditor(live);
    EXPECT_EQ(live->name(), "Recording 3.mp4");
}

TEST_F(VideoEditorTest, EditorsKeepTheirOwnResultsInPrivateFoldersThatGoWithThem)
{
    // Two drops of the same name, and the first one open twice.
    const VSKDropRef first = videoDrop(6, false);
    ASSERT_TRUE(first);
    const VSKDropRef second = videoDrop(3, false);
    ASSERT_TRUE(second);
    // With equal file names, only separate folders can keep the results from overwriting each
    // other.
    ASSERT_EQ(QFileInfo(first->localURL().toLocalFile()).fileName(),
              QFileInfo(second->localURL().toLocalFile()).fileName());
    struct Case
    {
        VSKDropRef drop;
        qint64 left, right;
    };
    // The first and third entries share a drop but select different parts, so a mix-up shows in
    // the lengths: 4 s, 2 s and 3 s.
    const QList<Case> cases{{first, 1000, 5000}, {second, 0, 2000}, {first, 3000, 6000}};
    std::vector<std::unique_ptr<VeskVideoEditController>> editors;
    QSet<QString> folders;
    for (const Case& each : cases) {
        ASSERT_TRUE(open(each.drop));
        const QString folder = editor->workFolder();
        ASSERT_FALSE(folder.isEmpty());
        EXPECT_TRUE(folder.startsWith(VeskPath::temporaryDirectory()));
        // The folder's name begins with the drop's uuid, or its slug if it has none. Two editors
        // of one drop share that beginning, so the part after the dash has to differ.
        const QString key = each.drop->uuid().isEmpty() ? each.drop->slug() : each.drop->uuid();
        EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(key + "-")) << folder.toStdString();
        // The struct keyword is needed, as a function called stat hides the type's plain name.
        struct stat status
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0);
        // Only the owner may read, write or enter the folder.
        EXPECT_EQ(status.st_mode & 0777, 0700u) << folder.toStdString();
        folders.insert(folder);
        // Moving the editor out leaves the fixture's pointer empty, so the next open does not
        // destroy this one.
        editors.push_back(std::move(editor));
    }
    EXPECT_EQ(folders.size(), 3);
    // Every editor edits at once; each result stays in its own folder.
    for (size_t i = 0; i < editors.size(); ++i) {
        // The drag helpers work on the fixture's editor, so each one is swapped in for its turn
        // and back out afterwards. Nothing waits in between, which lets the three trims overlap.
        editor.swap(editors[i]);
        dragTo(terminals()->rTerminal(), cases[i].right);
        dragTo(terminals()->lTerminal(), cases[i].left);
        editor->performTrim();
        editor.swap(editors[i]);
    }
    // posted has not been cleared in this case, so the count of three covers one completion from
    // each editor.
    ASSERT_TRUE(waitFor(VideoEdit::TrimCutCompleted(), 3, 60000));
    for (size_t i = 0; i < editors.size(); ++i) {
        SCOPED_TRACE(i);
        const QUrl result = editors[i]->annotationURL();
        EXPECT_EQ(QFileInfo(result.toLocalFile()).absolutePath(), editors[i]->workFolder());
        EXPECT_NEAR(seconds(result), (cases[i].right - cases[i].left) / 1000.0, 0.15);
    }

    // Closing one editor of the drop open twice leaves the other's result.
    const QString closedFolder = editors[0]->workFolder();
    editors[0].reset();
    EXPECT_FALSE(QFileInfo::exists(closedFolder));
    // The third editor shows the same drop as the closed one; its 3000 to 6000 is still there as 3
    // s.
    EXPECT_NEAR(seconds(editors[2]->annotationURL()), 3.0, 0.15);
    for (auto& each : editors) {
        // The path has to be read before the reset. The editor closed above is null by now and
        // gives an empty path, which the check lets through.
        const QString folder = each ? each->workFolder() : QString();
        each.reset();
        EXPECT_TRUE(folder.isEmpty() || !QFileInfo::exists(folder)) << folder.toStdString();
    }
}

TEST_F(VideoEditorTest, ASaveOutlivesItsEditorAndThenItsFolderGoes)
{
    const VSKDropRef drop = videoDrop(3, false);
    ASSERT_TRUE(drop);
    ASSERT_TRUE(open(drop));
    dragTo(terminals()->rTerminal(), 2000);
    editor->performTrim();
    ASSERT_TRUE(waitFor(VideoEdit::TrimCutCompleted()));
    const QString folder = editor->workFolder();
    // Read now, because the folder and the result in it are gone by the end of the case.
    const QByteArray edited = bytes(editor->annotationURL());
    ASSERT_FALSE(edited.isEmpty());
    posted.clear();
    editor->saveTapped();
    // Closes the editor straight after the save is started, so the folder has to last as long as
    // the upload and not just as long as the editor.
    editor.reset();
    EXPECT_TRUE(QFileInfo::exists(folder)) << "the upload still reads the result";
    ASSERT_TRUE(waitFor(VideoEdit::VideoEditUploadFinished() + ":success"));
    EXPECT_EQ(storedBytesOf(drop->slug()), edited);
    // Waits rather than checks at once, since the folder may go a little after the success is
    // posted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(folder); }, 10000));
}

namespace {
// How many pixels of the button differ clearly from its most common colour:
// the title drawn in a colour one can tell from the fill.
int contrastingPixels(QWidget* button)
{
    const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    // The fill is taken to be the colour with the most pixels, which holds as long as the title
    // covers less than the background.
    QRgb fill = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            fill = it.key();
        }
    // Grey levels run from 0 to 255 and must be more than 90 apart: a title of 200 on a fill of
    // 150 counts for nothing, and neither do soft letter edges close to the fill.
    int contrasting = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (std::abs(qGray(image.pixel(x, y)) - qGray(fill)) > 90)
                ++contrasting;
    return contrasting;
}
} // namespace

TEST_F(VideoEditorTest, AnUnappliedSelectionIsNoEditAndTheControlsStayReadable)
{
    const VSKDropRef drop = videoDrop(4, false);
    ASSERT_TRUE(drop);
    const QByteArray original = bytes(drop->localURL());
    ASSERT_TRUE(open(drop));

    // The terminals at both ends of the track: each time label whole inside it.
    QWidget* track = terminals()->lTerminal()->parentWidget();
    for (VeskTerminal* terminal : {terminals()->lTerminal(), terminals()->rTerminal()}) {
        VeskTimeLabel* label = terminal->timeLabel();
        ASSERT_TRUE(label);
        // The label is placed in the track's coordinates. Centred on a terminal at the very end it
        // would stick out by half its width, so it has to be moved inwards there.
        EXPECT_TRUE(track->rect().contains(label->geometry())) << label->text().toStdString();
        // At least as wide as its size hint, so the text is not cut off.
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    }
    EXPECT_EQ(terminals()->rTerminal()->timeLabel()->text(), "0:04");

    // Crop and Cut are readable: their titles stand out from their fill.
    for (QAbstractButton* button :
         {editor->editButtonsControl()->cropButton(), editor->editButtonsControl()->trimButton()}) {
        SCOPED_TRACE(button->text().toStdString());
        // With the whole clip selected the trim button is disabled; it is enabled by hand so that
        // both are judged in their active colours.
        button->setEnabled(true);
        EXPECT_GT(contrastingPixels(button), 20);
    }

    // The handles moved but nothing kept or removed: the selection is no
    // edit, so Save uploads the drop's own file unchanged, once.
    dragTo(terminals()->rTerminal(), 2500);
    dragTo(terminals()->lTerminal(), 500);
    ASSERT_NEAR(editor->rightTime(), 2500, 20);
    // The count before the save, so that the check below can show that exactly one upload was
    // added.
    const int before = records.size();
    editor->saveTapped();
    ASSERT_TRUE(waitFor(VideoEdit::VideoEditUploadFinished() + ":success"));
    EXPECT_EQ(posted, (QStringList{VideoEdit::VideoEditUploadBegan(),
                                   VideoEdit::VideoEditUploadFinished() + ":success"}));
    EXPECT_EQ(shownAlert(), nullptr);
    ASSERT_EQ(records.size(), before + 1);
    // The upload reads the drop's own file, not a new one cut to the selection.
    EXPECT_EQ(records.last()->fileURL(), drop->localURL());
    EXPECT_EQ(storedBytesOf(drop->slug()), original);
    EXPECT_EQ(bytes(drop->localURL()), original);
    // A label of a terminal in the middle keeps its time whole too.
    VeskTimeLabel* right = terminals()->rTerminal()->timeLabel();
    // 2500 ms is shown as 2 seconds: the half is dropped, not rounded up.
    EXPECT_EQ(right->text(), "0:02");
    EXPECT_TRUE(track->rect().contains(right->geometry()));
}
