/*
 * Checks a drop's row from the outside: its texts, its layout for the drop's state, its five
 * action buttons, and the calls and notices that pass between the row, its list and the uploads.
 * The fixture puts one row into a shown window with a recording delegate; tests set up a drop,
 * send hover events or clicks, and compare what was recorded. prepareForReuse comes before the row
 * is given another drop, and the test keeps that drop alive. Reveals, fades and alerts run on the
 * event loop, so the checks wait for a condition or past a delay.
 */
#include "dropsui/list/VeskDropCellView.h"
#include "dropsui/list/DropNameText.h"
#include "dropsui/list/DropRowFixtures.h"
#include "dropsui/list/VeskCellThumbnailImageView.h"
#include "dropsui/list/VeskDropCellActionView.h"
#include "foundation/ui/controls/VeskHoverButton.h"
#include "foundation/ui/controls/VeskProgressBarView.h"
#include "foundation/ui/controls/VeskTextField.h"
#include "foundation/ui/images/ImageCache.h"
#include "foundation/ui/style/WidgetAlpha.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "platform/NotificationCenter.h"
#include "upload/MultipartUploadManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <memory>

// A row in a shown window, its list a recorder.
class VeskDropCellViewTest : public KivraTest
{
protected:
    // The delegate is set before a test gives the row its first drop, so no call of the set-up
    // goes unrecorded; tests clear the list before the action they check.
    void SetUp() override
    {
        KivraTest::SetUp();
        m_window = std::make_unique<QWidget>();
        // The width matters to the tests of cut names and button positions: what fits into a row
        // follows from it.
        m_window->resize(420, 100);
        // Away from where the pointer rests, so only the test's own events enter the row.
        m_window->move(600, 600);
        // The window owns the row as its child, so m_cell is valid only until the window is reset.
        m_cell = new VeskDropCellView(m_window.get());
        m_cell->setControllerDelegate(&m_delegate);
        m_window->show();
    }
    void TearDown() override
    {
        // The row goes with its window while m_delegate, a member of the fixture, still exists, so
        // the row cannot call a destroyed recorder.
        m_window.reset();
        KivraTest::TearDown();
    }

    // sendEvent runs the row's handler before it returns, so what the row does at once can be
    // checked on the next line. The real pointer plays no part.
    void enter()
    {
        QEnterEvent event(QPointF(200, 40), QPointF(200, 40), QPointF(200, 40));
        QApplication::sendEvent(m_cell, &event);
    }
    void leave()
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(m_cell, &event);
    }
    // Which of the five buttons are enabled, as "LAPCS" with '-' for a disabled one.
    QString enabledButtons() const
    {
        // The letters follow the order of actionViews(): link, annotate, preview, copy, security.
        // "L---S" thus means that only link and security are enabled. A row without buttons gives
        // an empty string.
        const QString letters = QStringLiteral("LAPCS");
        QString answer;
        const QList<VeskDropCellActionView*> views = m_cell->actionViews();
        // The view and the button inside it must both be enabled, so a row that switches off just
        // one of the two reads as disabled.
        for (int i = 0; i < views.size(); ++i)
            answer += views[i]->isViewEnabled() && views[i]->actionButton()->isEnabled() ? letters[i]
                                                                                         : QLatin1Char('-');
        return answer;
    }
    // isVisible() needs the parents shown too, so buttons inside a hidden container count as not
    // shown.
    int shownButtons() const
    {
        int shown = 0;
        for (VeskDropCellActionView* view : m_cell->actionViews())
            shown += view->isVisible() ? 1 : 0;
        return shown;
    }

    std::unique_ptr<QWidget> m_window;
    VeskDropCellView* m_cell = nullptr;
    RecordingCellDelegate m_delegate;
};

TEST_F(VeskDropCellViewTest, EachButtonIsReadOnlyByItsOwnConditionsAndCarriesItsTooltip)
{
    struct Case
    {
        const char* name;
        std::function<void(VSKDrop&)> change;
        bool readOnlyCollection;
        const char* enabled;
        bool starAndCollectionsShown;
    };
    // The read-only collection takes annotate and security from a drop of another user, but
    // nothing from one's own. A download into the cache blocks the three buttons in the middle,
    // while streaming leaves copy enabled. A locked drop keeps its link alone.
    const Case cases[] = {
        {"finished drop", [](VSKDrop&) {}, false, "LAPCS", true},
        {"no share link", [](VSKDrop& d) { d.setShareURL(QUrl()); }, false, "-APC-", true},
        {"locked", [](VSKDrop& d) { d.setDisabledBy(QStringLiteral("reply_limit")); }, false, "L----", false},
        {"someone else's in a read-only collection", [](VSKDrop& d) { d.setUserID(7); }, true, "L-PC-",
         false},
        {"my own in a read-only collection", [](VSKDrop&) {}, true, "LAPCS", true},
        {"downloading into the cache", [](VSKDrop& d) { d.setDownloading(true); }, false, "L---S", false},
        {"streaming", [](VSKDrop& d) { d.setStreaming(true); }, false, "L--CS", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_delegate.readOnlyCollection = c.readOnlyCollection;
        // A fresh drop for each case, so no change carries over. The local reference keeps it
        // alive, since the row does not.
        VSKDropRef drop = DropRows::cachedDrop(QStringLiteral("shot.png"));
        // The change comes before setupForDrop, which reads the drop's state.
        c.change(*drop);
        m_cell->prepareForReuse();
        m_cell->setupForDrop(drop);
        // setupForDrop has already made the buttons; a repeated call must replace them, not add
        // five more, which the size check below would show.
        m_cell->prepareActionView();
        // An assertion that stops the test, because the fixed indexes up to 4 below would
        // otherwise run past the list.
        ASSERT_EQ(m_cell->actionViews().size(), 5);
        EXPECT_EQ(enabledButtons(), QLatin1String(c.enabled));
        EXPECT_EQ(!m_cell->favoriteButton()->isHidden(), c.starAndCollectionsShown);
        EXPECT_EQ(!m_cell->addToCollectionButton()->isHidden(), c.starAndCollectionsShown);

        const QList<VeskDropCellActionView*> views = m_cell->actionViews();
        // The expected tooltips come from the same pattern: place 1 is annotate, place 4 is
        // security. With "L---S" annotate reads "(read-only)" although the drop is merely
        // downloading, while security keeps its plain text.
        const bool annotateReadOnly = c.enabled[1] == '-';
        const bool privacyReadOnly = c.enabled[4] == '-';
        EXPECT_EQ(views[0]->imageName(), QStringLiteral("copy_link"));
        EXPECT_EQ(views[0]->originalTooltip(), QStringLiteral("Copy Link"));
        EXPECT_EQ(views[1]->imageName(), QStringLiteral("pellmar_annotate"));
        EXPECT_EQ(views[1]->originalTooltip(),
                  annotateReadOnly ? QStringLiteral("Annotate (read-only)") : QStringLiteral("Annotate"));
        EXPECT_EQ(views[2]->originalTooltip(), QStringLiteral("Preview (Spacebar)"));
        EXPECT_EQ(views[3]->originalTooltip(), QStringLiteral("Copy"));
        EXPECT_EQ(views[4]->originalTooltip(), privacyReadOnly
                                                   ? QStringLiteral("Security Settings (read-only)")
                                                   : QStringLiteral("Security Settings"));
        // A disabled button says nothing when pointed at.
        for (VeskDropCellActionView* view : views)
            EXPECT_EQ(view->actionButton()->toolTip().isEmpty(), !view->isViewEnabled());
        // Annotate spins while the file comes into the cache (set by a queued call).
        QCoreApplication::processEvents();
        // The other cases must show no spinner, so one left over from the former drop would fail
        // here.
        EXPECT_EQ(views[1]->isLoadingIndicatorShown(), drop->isDownloading());
    }
}

// The same button is read for two drops: a plain one has no title, and one with a view limit and a
// restriction is titled "Custom".
TEST_F(VeskDropCellViewTest, PrivacyButtonShowsCustomWithTheExpiryAsTooltipAndItsImageByPlan)
{
    VSKDropRef plain = DropRows::cachedDrop(QStringLiteral("a.png"));
    m_cell->setupForDrop(plain);
    VeskDropCellActionView* privacy = m_cell->privacyView();
    ASSERT_TRUE(privacy);
    EXPECT_EQ(privacy->actionTitle()->text(), QString());
    // Without a paid plan: the upgrade image with the paid-plan hover image.
    EXPECT_EQ(privacy->imageName(), QStringLiteral("pellmar_security_upgrade"));
    EXPECT_EQ(privacy->hoverImage(), QStringLiteral("pellmar_security_pro_hover"));

    VSKDropRef expiring = DropRows::cachedDrop(QStringLiteral("b.png"));
    expiring->setExpiresAfterViews(3);
    expiring->setIsRestricted(true);
    m_cell->prepareForReuse();
    m_cell->setupForDrop(expiring);
    // prepareForReuse threw the former buttons away, so the pointer has to be fetched again before
    // it is used.
    privacy = m_cell->privacyView();
    ASSERT_TRUE(privacy);
    EXPECT_EQ(privacy->actionTitle()->text(), QStringLiteral("Custom"));
    EXPECT_EQ(privacy->actionTitle()->toolTip(), expiring->getExpirationShortInfo());
    // Without this check, two empty texts would pass the comparison above.
    EXPECT_FALSE(privacy->actionTitle()->toolTip().isEmpty());
    EXPECT_EQ(privacy->imageName(), QStringLiteral("pellmar_security_locked"));
}

// The first half calls the views directly, the second sends real presses, which a disabled button
// ignores.
TEST_F(VeskDropCellViewTest, ButtonsCallTheListWithTheRowsDropAndDisabledOnesDoNothing)
{
    VSKDropRef drop = DropRows::cachedDrop(QStringLiteral("clip.png"), QStringLiteral("s1"));
    m_cell->setupForDrop(drop);
    m_delegate.calls.clear();
    // Each view gets its own button as the sender, which the recorder turns into the ":sender" at
    // the end of the security entry.
    for (VeskDropCellActionView* view : m_cell->actionViews())
        view->buttonClicked(view->actionButton());
    // selectDrop comes once, ahead of the first action; the four buttons after it do not select
    // the drop again.
    EXPECT_EQ(m_delegate.calls, QStringList({"selectDrop:s1", "copyLink:s1", "annotate:s1", "quickLook:s1",
                                             "copyContent:s1", "security:s1:sender"}));

    VSKDropRef locked = DropRows::cachedDrop(QStringLiteral("clip.png"), QStringLiteral("s2"));
    locked->setDisabledBy(QStringLiteral("reply_limit"));
    m_cell->prepareForReuse();
    m_cell->setupForDrop(locked);
    m_delegate.calls.clear();
    // A press without a release is enough to set off the action, as the link entry below shows.
    for (VeskDropCellActionView* view : m_cell->actionViews())
        QTest::mousePress(view->actionButton(), Qt::LeftButton);
    // Only the link button is live on a locked drop.
    EXPECT_EQ(m_delegate.calls, QStringList({"selectDrop:s2", "copyLink:s2"}));

    // Renaming a locked drop does nothing.
    m_cell->renameDrop();
    // beganRenaming is what a row reports when it does start to edit, so its absence shows that
    // the rename was turned down.
    EXPECT_FALSE(m_delegate.calls.contains(QStringLiteral("beganRenaming")));
}

// The reveal has two steps: entering selects the drop at once and starts a delay, and only after
// the delay do the buttons appear. Leaving within the delay must cancel it, not merely hide the
// buttons.
TEST_F(VeskDropCellViewTest, Resting100msRevealsButtonsLastToFirstAndLeavingEarlierRevealsNone)
{
    // Rows hold their drop weakly: the test keeps it.
    const VSKDropRef drop = DropRows::cachedDrop(QStringLiteral("photo.png"), QStringLiteral("r1"));
    m_cell->setupForDrop(drop);
    // The buttons exist as soon as the row is set up; they are only hidden.
    ASSERT_EQ(shownButtons(), 0);

    // Leaving within 0.1 s: the buttons never come up.
    enter();
    EXPECT_TRUE(m_cell->isRevealPending());
    leave();
    EXPECT_FALSE(m_cell->isRevealPending());
    // The margin of 300 ms gives a reveal that was not cancelled the time to show itself.
    QTest::qWait(VeskDropCellView::RevealDelayMs + 300); // past the reveal delay
    EXPECT_EQ(shownButtons(), 0);

    // Staying: all five come up, the last first.
    struct ShowOrder : QObject
    {
        // Each Show event adds the view's image name, which gives the order of appearance that a
        // later look at visibility could not. The cast holds because the filter is installed on
        // action views only, and returning false lets the event go on.
        QStringList order;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show)
                order << static_cast<VeskDropCellActionView*>(watched)->imageName();
            return false;
        }
    } recorder;
    for (VeskDropCellActionView* view : m_cell->actionViews())
        view->installEventFilter(&recorder);
    m_delegate.calls.clear();
    // Started before the pointer enters, so the measured time cannot come out shorter than the
    // delay the row really kept.
    QElapsedTimer resting;
    resting.start();
    enter();
    EXPECT_EQ(m_delegate.calls, QStringList({"selectDrop:r1"}));
    EXPECT_EQ(shownButtons(), 0);
    // The long limit only covers a slow machine; the wait ends as soon as all five are visible.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownButtons() == 5; }, 10000));
    // Only the lower bound is checked, because a busy event loop may run the timer late.
    EXPECT_GE(resting.elapsed(), VeskDropCellView::RevealDelayMs);
    // This is actionViews() backwards. Security comes first, with its upgrade image because the
    // user has no paid plan.
    EXPECT_EQ(recorder.order, QStringList({"pellmar_security_upgrade", "pellmar_copy", "eye",
                                           "pellmar_annotate", "copy_link"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_cell->hoverViewOpacity() == 1.0; }, 10000));
    // The thumbnail of an image tells how to preview it.
    EXPECT_EQ(m_cell->thumbnail()->toolTip(), VeskDropCellView::PreviewHintTooltip);

    leave();
    // The buttons go at once, without waiting; only the hover view's opacity takes time to reach
    // 0.
    EXPECT_EQ(shownButtons(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_cell->hoverViewOpacity() == 0.0; }, 10000));

    // A row the list keeps open keeps its buttons when the pointer leaves.
    m_cell->setActionViewLockedAsShown(true);
    enter();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownButtons() == 5; }, 10000));
    leave();
    QTest::qWait(300); // the buttons would go now
    EXPECT_EQ(shownButtons(), 5);
}

// Selection on hover does not depend on the buttons: a row that is uploading reports selectDrop
// and then reveals nothing.
TEST_F(VeskDropCellViewTest, AnUploadingRowShowsNoButtonsButIsStillSelected)
{
    VSKDropRef drop = DropRows::makeDrop(QStringLiteral("upload.mp4"), QStringLiteral("u1"));
    drop->setUploading(true);
    drop->setUploadProgress(0.4);
    m_cell->setupForDrop(drop);
    EXPECT_EQ(m_cell->dropKindLabel()->text(), VeskDropCellView::CompletingUploadText);
    // Compares as floats with a small tolerance, since 0.4 has no exact binary form.
    EXPECT_FLOAT_EQ(m_cell->progressBar()->progress(), 0.4f);
    EXPECT_TRUE(m_cell->thumbnail()->isInProgress());
    m_delegate.calls.clear();
    enter();
    QTest::qWait(400); // past the reveal delay
    EXPECT_EQ(shownButtons(), 0);
    EXPECT_EQ(m_delegate.calls, QStringList({"selectDrop:u1"}));
}

TEST_F(VeskDropCellViewTest, EachStateGetsItsLayout)
{
    struct Case
    {
        const char* name;
        std::function<void(VSKDrop&)> change;
        // progress bar, cancel, star, kind label, views, failed notice, retry, containing view
        const char* shown;
    };
    // The signs follow the order of the parts array: "++-----+" is progress bar and cancel shown,
    // the next five hidden, and the containing view shown.
    const Case cases[] = {
        {"finished", [](VSKDrop&) {}, "--+++--+"},
        {"uploading", [](VSKDrop& d) { d.setUploading(true); }, "++-----+"},
        // The star comes back with the buttons prepared after the failed layout.
        {"failed upload", [](VSKDrop& d) { d.setIsFailedUpload(true); }, "--+--+++"},
        {"failed upload being retried",
         [](VSKDrop& d) {
             // Both flags are set, as when a failed upload runs again. Uploading wins: the
             // expected signs are those of a plain upload.
             d.setIsFailedUpload(true);
             d.setUploading(true);
         },
         "++-----+"},
        {"streaming", [](VSKDrop& d) { d.setStreaming(true); }, "--+++---"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VSKDropRef drop = DropRows::cachedDrop(QStringLiteral("movie.mp4"));
        c.change(*drop);
        // A new row for each case instead of a reused one, so nothing left from a former layout
        // can pass for part of this one.
        auto* cell = new VeskDropCellView(m_window.get());
        cell->setControllerDelegate(&m_delegate);
        cell->show();
        cell->setupForDrop(drop);
        // The order must match the strings in the table. The containing view has no accessor used
        // here and is reached as the title view's parent.
        const QWidget* parts[] = {cell->progressBar(),      cell->cancelButton(),
                                  cell->favoriteButton(),   cell->dropKindLabel(),
                                  cell->viewCounterLabel(), cell->failedUploadView(),
                                  cell->retryButton(),      cell->dropTitleView()->parentWidget()};
        QString shown;
        // isHidden() reads a part's own flag, so a part counts as shown even if something around
        // it is hidden.
        for (const QWidget* part : parts)
            shown += part->isHidden() ? QLatin1Char('-') : QLatin1Char('+');
        EXPECT_EQ(shown, QLatin1String(c.shown));
        delete cell;
    }
}

// Runs names, durations and counts through one reused row, so each case must also overwrite the
// texts of the one before.
TEST_F(VeskDropCellViewTest, NameKindDurationAndViewCountTexts)
{
    struct Case
    {
        const char* file;
        float duration;
        quint64 views;
        const char* name;
        const char* kind;
        const char* counter;
    };
    // Only the last extension is cut: "report.final.pdf" becomes "report.final", and the dots in
    // "11.17.13" stay. A duration of 3725 s is 3600 + 120 + 5, so it reads 01 h 02m 05s; a
    // duration of 0 leaves the bar and the time out. Only a count of 1 takes the singular. A null
    // kind marks the document, whose text is checked loosely.
    const Case cases[] = {
        {"Screen Shot.png", 0, 0, "Screen Shot", "Screenshot", "0 views"},
        {"photo.JPG", 0, 1, "photo", "Screenshot", "1 view"},
        {"clip.mp4", 3725, 2, "clip", "Recording | 01 h 02m 05s", "2 views"},
        {"clip.mp4", 0, 2, "clip", "Recording", "2 views"},
        {"live.m3u8", 0, 5, "live", "Recording", "5 views"},
        {"report.final.pdf", 0, 1, "report.final", nullptr, "1 view"},
        {"Screenshot 2026-12-17 at 11.17.13 AM of the quarterly planning board.png", 0, 0,
         "Screenshot 2026-12-17 at 11.17.13 AM of the quarterly planning board", "Screenshot", "0 views"},
        {"", 0, 0, "", "", "0 views"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        VSKDropRef drop = DropRows::makeDrop(QString::fromUtf8(c.file));
        // The unnamed drop gets no file; the row must still set it up, with empty name and kind.
        if (c.file[0])
            DropRows::cache(drop);
        drop->setVideoDuration(c.duration);
        drop->setNumberOfViews(c.views);
        m_cell->prepareForReuse();
        m_cell->setupForDrop(drop);
        // The field holds the whole name without its extension, even where the row has no room for
        // it.
        EXPECT_EQ(m_cell->nameField()->text(), QString::fromUtf8(c.name));
        // A name longer than the row shows from its beginning.
        EXPECT_EQ(m_cell->nameField()->cursorPosition(), 0);
        if (c.kind)
            EXPECT_EQ(m_cell->dropKindLabel()->text(), QString::fromUtf8(c.kind));
        else // A document reads its MIME comment and shows its type icon.
            EXPECT_TRUE(m_cell->dropKindLabel()->text().contains(QStringLiteral("PDF"), Qt::CaseInsensitive))
                << m_cell->dropKindLabel()->text().toStdString();
        EXPECT_EQ(m_cell->viewCounterLabel()->text(), QString::fromUtf8(c.counter));
    }
    // The row still shows what the last case left, the drop without a name, and that has a type
    // icon as well.
    EXPECT_FALSE(m_cell->dropTypeIcon()->isHidden());

    // Leading units that are zero are left out, so 65 s has no hours. Once a larger unit is there,
    // the smaller ones follow even when zero: 3600 s gives 00m 00s.
    EXPECT_EQ(VeskDropCellView::timeFormatted(5), QStringLiteral("05s"));
    EXPECT_EQ(VeskDropCellView::timeFormatted(65), QStringLiteral("01m 05s"));
    EXPECT_EQ(VeskDropCellView::timeFormatted(3600), QStringLiteral("01 h 00m 00s"));
}

// Goes from a drop that hides the icon to one that needs it, so a flag left over from the first
// would be seen.
TEST_F(VeskDropCellViewTest, AReusedRowShowsTheNextDropsTypeIconAndForgetsTheFormerButtons)
{
    const VSKDropRef image = DropRows::cachedDrop(QStringLiteral("image.png"));
    QImage picture(30, 30, QImage::Format_RGB32);
    picture.fill(Qt::green);
    // The picture is stored under the drop's folder id before the set-up, so the row finds it
    // there and does without an icon.
    ImageCache::shared().setImage(picture, image->folderId());
    m_cell->setupForDrop(image);
    EXPECT_TRUE(m_cell->dropTypeIcon()->isHidden()) << "an image with its picture shows no icon";
    // QPointer turns null when the widget is destroyed, which is how the end of the old button is
    // seen below.
    QPointer<VeskDropCellActionView> former = m_cell->linkCopyView();
    m_cell->prepareForReuse();
    EXPECT_TRUE(m_cell->actionViews().isEmpty());
    EXPECT_FALSE(m_cell->drop());
    const VSKDropRef notes = DropRows::cachedDrop(QStringLiteral("notes.txt"));
    m_cell->setupForDrop(notes);
    EXPECT_FALSE(m_cell->dropTypeIcon()->isHidden());
    EXPECT_FALSE(m_cell->dropTypeIcon()->pixmap().isNull());
    // Holds whether the old button is already destroyed, when data() is null, or still waits for
    // its deletion.
    EXPECT_NE(m_cell->linkCopyView(), former.data());
    // The old buttons may be deleted later from the event loop, so the test waits rather than
    // checking at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return former.isNull(); }, 10000));
}

TEST_F(VeskDropCellViewTest, RetryNoticeActsOnlyForItsSlugAndRetryRestartsTheUploadFromTheCache)
{
    VSKDropRef drop = DropRows::makeDrop(QStringLiteral("failed.png"), QStringLiteral("f1"));
    drop->setUuid(QStringLiteral("uuid-f1"));
    drop->setIsFailedUpload(true);
    // The retry uploads the cached file, so the file has to exist before the button is clicked.
    DropRows::cache(drop);
    m_cell->setupForDrop(drop);
    ASSERT_FALSE(m_cell->retryButton()->isHidden());

    // The same name with another slug: the row must not take the notice for its own.
    VSKDropRef other = DropRows::makeDrop(QStringLiteral("failed.png"), QStringLiteral("f2"));
    NotificationCenter::defaultCenter().post(VeskDropCellView::WillRetryFailedUploadNotification,
                                             QVariant::fromValue(other));
    EXPECT_TRUE(m_cell->progressBar()->isHidden());
    // A different object without a name, but with the slug f1, does reach the row: the slug
    // decides, not the object or the name.
    NotificationCenter::defaultCenter().post(
        VeskDropCellView::WillRetryFailedUploadNotification,
        QVariant::fromValue(DropRows::makeDrop(QString(), QStringLiteral("f1"))));
    EXPECT_FALSE(m_cell->progressBar()->isHidden());

    // The notice turned the row to its progress layout; setting up the drop, which is still marked
    // as failed, brings Retry back.
    m_cell->setupForDrop(drop);
    m_delegate.calls.clear();
    QTest::mouseClick(m_cell->retryButton(), Qt::LeftButton);
    EXPECT_FALSE(drop->isFailedUpload());
    // The upload restarts with the cached file and the drop's own uuid, not a new one.
    EXPECT_EQ(m_delegate.calls, QStringList({"createDrop:failed.png:uuid-f1"}));
    EXPECT_FALSE(m_cell->progressBar()->isHidden());
}

// Opening the question pauses all uploads, so each way out of it has to resume them. The three
// rounds take the three answers in turn and use the same drop, which is still uploading.
TEST_F(VeskDropCellViewTest, CancelAlertAnswersResumeUploadsAndOnlyConfirmedAnswersCancelOrDelete)
{
    // Answers the next alert that comes up with the button of that title;
    // returns the alert's message.
    const auto answer = [](const QString& button) {
        QString message;
        // qWaitFor runs the event loop, so an alert that a queued call opens can come up during
        // the wait.
        const bool found = QTest::qWaitFor(
            [&] {
                // The row gives out no pointer to its alert, so it is looked for among the
                // top-level windows; alerts already closed but not yet deleted are passed over as
                // invisible.
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    auto* alert = qobject_cast<KivraAlert*>(widget);
                    if (!alert || !alert->isVisible())
                        continue;
                    for (QPushButton* candidate : alert->alertButtons())
                        if (candidate->text() == button) {
                            // The text is taken before the click, because the click closes the
                            // alert.
                            message = alert->messageText();
                            candidate->click();
                            return true;
                        }
                }
                return false;
            },
            5000);
        // An EXPECT, since the ASSERT macros return without a value and cannot stand in a lambda
        // that returns a string.
        EXPECT_TRUE(found) << button.toStdString();
        return message;
    };
    // The manager is shared by the whole process, so a pause left behind here would reach later
    // tests.
    MultipartUploadManager& uploads = MultipartUploadManager::shared();

    VSKDropRef drop = DropRows::makeDrop(QStringLiteral("capture.png"), QStringLiteral("c1"));
    drop->setUploading(true);
    m_cell->setupForDrop(drop);

    m_cell->cancelButton()->click();
    // The pause is in force as soon as the click returns, before the question is answered.
    EXPECT_TRUE(uploads.isPaused());
    EXPECT_EQ(answer(QStringLiteral("Continue")), QStringLiteral("Uploading in progress"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !uploads.isPaused(); }, 2000));
    EXPECT_TRUE(m_delegate.calls.filter(QStringLiteral("cancelUpload")).isEmpty());

    m_cell->cancelButton()->click();
    answer(QStringLiteral("Delete Permanently"));
    // Delete Permanently asks a second question. Cancelling that one leaves the upload as it was:
    // resumed, not cancelled, and the drop not in the trash.
    EXPECT_EQ(answer(QStringLiteral("Cancel")), QStringLiteral("Delete file permanently"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !uploads.isPaused(); }, 2000));
    EXPECT_TRUE(m_delegate.calls.filter(QStringLiteral("cancelUpload")).isEmpty());
    EXPECT_FALSE(drop->trash());

    m_cell->cancelButton()->click();
    answer(QStringLiteral("Cancel upload"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !uploads.isPaused(); }, 2000));
    // The whole filtered list is compared, so the two earlier rounds and this one together made
    // exactly one request.
    EXPECT_EQ(m_delegate.calls.filter(QStringLiteral("cancelUpload")), QStringList({"cancelUpload:c1"}));

    // Without a drop the delete question is not asked and uploads go on.
    uploads.pauseAllUploads();
    VeskDropCellView::confirmPermanentDeleteOfDrop(nullptr, &m_delegate, m_window.get());
    EXPECT_FALSE(uploads.isPaused());
}

// The drops list as the application has it: an object, which may go away
// while a row's question is still open.
class ListObjectDelegate : public QObject, public RecordingCellDelegate
{
};

// Between the first answer and the second question, the list and perhaps the row are destroyed.
// The second question must still come up and work without them.
TEST_F(VeskDropCellViewTest, APermanentDeleteAskedAfterTheListWentAwayNeverCallsIt)
{
    MultipartUploadManager& uploads = MultipartUploadManager::shared();
    // Finds a button like the helper of the test above, but returns whether it was found, so that
    // a missing alert ends the test.
    const auto click = [](const QString& button) {
        return QTest::qWaitFor(
            [&] {
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (auto* alert = qobject_cast<KivraAlert*>(widget); alert && alert->isVisible())
                        for (QPushButton* candidate : alert->alertButtons())
                            if (candidate->text() == button) {
                                candidate->click();
                                return true;
                            }
                return false;
            },
            5000);
    };
    struct Case
    {
        const char* name;
        bool rowGoesToo;
    };
    for (const Case c : {Case{"the list goes", false}, Case{"the list and its row go", true}}) {
        SCOPED_TRACE(c.name);
        // A delegate on the heap, because it has to be destroyed in the middle of the case while
        // the fixture's recorder lives on.
        auto list = std::make_unique<ListObjectDelegate>();
        auto* row = new VeskDropCellView(m_window.get());
        row->setControllerDelegate(list.get());
        VSKDropRef drop = DropRows::makeDrop(QStringLiteral("capture.png"));
        drop->setSlug(QString()); // not made yet: nothing is sent to the service
        drop->setUploading(true);
        row->setupForDrop(drop);
        row->show();

        row->cancelButton()->click();
        // The answer queues the second question; the list (and maybe the row)
        // goes before that task runs.
        ASSERT_TRUE(click(QStringLiteral("Delete Permanently")));
        // click() returns right after the button was pressed, without another turn of the event
        // loop, so the queued question meets a list that is already gone.
        list.reset();
        if (c.rowGoesToo)
            delete row;
        // Titles are compared whole, so "Delete" does not match the "Delete Permanently" button of
        // the first alert.
        ASSERT_TRUE(click(QStringLiteral("Delete")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !uploads.isPaused(); }, 2000));
        // The drop is marked as trash even though no list is left to be told.
        EXPECT_TRUE(drop->trash());
        // The row that stayed is removed here, so the next case does not find it in the window.
        if (!c.rowGoesToo)
            delete row;
    }
}

// Follows three requests from the row to its list, then checks that renaming keeps hover quiet.
TEST_F(VeskDropCellViewTest, StarCollectionsAndRenameReachTheList)
{
    VSKDropRef drop = DropRows::cachedDrop(QStringLiteral("fav.png"), QStringLiteral("v1"));
    drop->setIsFavorite(true);
    m_cell->setupForDrop(drop);
    EXPECT_EQ(m_cell->favoriteImageName(), QStringLiteral("star_filled"));
    EXPECT_EQ(m_cell->collectionImageName(), QStringLiteral("collection_empty"));

    QVariantMap toggled;
    NotificationCenter::defaultCenter().addObserver(
        VeskDropCellView::CollectionEditorToggledNotification,
        [&](const Notification& n) { toggled = n.userInfo; }, m_window.get());
    m_delegate.calls.clear();
    m_cell->favoriteButton()->click();
    m_cell->addToCollectionButton()->click();
    EXPECT_EQ(m_delegate.calls, QStringList({"favorite", "collections:v1"}));
    // The star is disabled after its click, so a second click cannot send the request twice.
    EXPECT_FALSE(m_cell->favoriteButton()->isEnabled());
    EXPECT_EQ(toggled.value(QStringLiteral("status")).toInt(), 1);

    // Keyboard focus goes to a field only in an active window, and the row is expected to be
    // editing its name shortly after.
    m_window->activateWindow();
    m_cell->renameDrop();
    EXPECT_TRUE(m_delegate.calls.contains(QStringLiteral("beganRenaming")));
    EXPECT_FALSE(m_cell->nameField()->isReadOnly());
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_cell->isDropNameEditing(); }, 1000));
    // While renaming, the pointer reveals nothing.
    m_delegate.renaming = true;
    m_delegate.calls.clear();
    enter();
    QTest::qWait(350); // past the reveal delay
    EXPECT_EQ(shownButtons(), 0);
    // Not even selectDrop is reported, unlike on an uploading row, where hover still selects.
    EXPECT_TRUE(m_delegate.calls.isEmpty());
}

// The row follows the notices without being set up again. They have to carry its own drop; one
// about another drop changes neither the flag nor the buttons.
TEST_F(VeskDropCellViewTest, CachingNoticesOfTheRowsDropTurnItsButtonsBackOn)
{
    VSKDropRef drop = DropRows::cachedDrop(QStringLiteral("big.mov"), QStringLiteral("k1"));
    drop->setDownloading(true);
    m_cell->setupForDrop(drop);
    EXPECT_EQ(enabledButtons(), QStringLiteral("L---S"));

    NotificationCenter::defaultCenter().post(
        VeskDropCellView::CachingFinishedNotification,
        QVariant::fromValue(DropRows::makeDrop(QStringLiteral("x.mov"))));
    // The posted drop has a slug of its own, so the download of this row goes on.
    EXPECT_TRUE(drop->isDownloading());
    EXPECT_EQ(enabledButtons(), QStringLiteral("L---S"));

    NotificationCenter::defaultCenter().post(VeskDropCellView::CachingFinishedWithErrorNotification,
                                             QVariant::fromValue(drop));
    // The error notice ends the download just like success would: the row clears the drop's flag
    // itself and enables the three middle buttons again.
    EXPECT_FALSE(drop->isDownloading());
    EXPECT_EQ(enabledButtons(), QStringLiteral("LAPCS"));
    QCoreApplication::processEvents(); // the indicator is set by a queued call
    EXPECT_FALSE(m_cell->annotateActionView()->isLoadingIndicatorShown());

    NotificationCenter::defaultCenter().post(VeskDropCellView::CachingStartedNotification,
                                             QVariant::fromValue(drop));
    // The spinner is switched on by a queued call, so it is waited for.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return m_cell->annotateActionView()->isLoadingIndicatorShown(); }, 10000));
}

// Captures of one hour differ only at the end of their names: a name too long
// for the row is cut in its middle, so that its end still shows, and the whole
// name is the tooltip. Renaming edits the whole name.
TEST_F(VeskDropCellViewTest, LongNamesAreCutInTheMiddleSoTheirEndsShow)
{
    QStringList shown;
    // The two names differ in their seconds alone, 05 and 41, so a cut at the end would make them
    // look the same.
    for (const char* file : {"Kivra Screen Recording 2026-12-17 at 12.36.05 PM.mp4",
                             "Kivra Screen Recording 2026-12-17 at 12.36.41 PM.mp4"}) {
        const VSKDropRef drop = DropRows::cachedDrop(QString::fromUtf8(file));
        m_cell->prepareForReuse();
        m_cell->setupForDrop(drop);
        const QString whole = DropNameText::withoutExtension(drop->name());
        const QString visible = m_cell->shownName();
        SCOPED_TRACE(visible.toStdString());
        EXPECT_TRUE(visible.contains(QChar(0x2026))) << "cut";
        EXPECT_TRUE(visible.startsWith(QStringLiteral("Kivra")));
        // The ellipsis is one character, so the text from the next index on is the kept tail. It
        // must be the true end of the name: a tail "36.05 PM" passes, one that lost its last
        // letter does not.
        EXPECT_TRUE(whole.endsWith(visible.mid(visible.indexOf(QChar(0x2026)) + 1))) << "its end shows";
        // Measured in the label's own font, so the test holds for whatever font the platform
        // supplies.
        EXPECT_LE(m_cell->shownNameLabel()->fontMetrics().horizontalAdvance(visible),
                  m_cell->shownNameLabel()->width());
        EXPECT_EQ(m_cell->shownNameLabel()->toolTip(), whole);
        // The cut is for display only; the edit field keeps the full text, so a rename cannot save
        // a shortened name.
        EXPECT_EQ(m_cell->nameField()->text(), whole);
        shown << visible;
    }
    // The point of cutting in the middle: the seconds are still there to tell the two rows apart.
    EXPECT_NE(shown[0], shown[1]) << "two captures of one minute read differently";

    // A short name shows whole.
    const VSKDropRef shortName = DropRows::cachedDrop(QStringLiteral("notes.txt"));
    m_cell->prepareForReuse();
    m_cell->setupForDrop(shortName);
    EXPECT_EQ(m_cell->shownName(), QStringLiteral("notes"));

    // Renaming shows the field with the whole name; when it ends, the cut name again.
    m_cell->renameDrop();
    // Label and field take turns: while one shows, the other is hidden.
    EXPECT_TRUE(m_cell->shownNameLabel()->isHidden());
    EXPECT_FALSE(m_cell->nameField()->isHidden());
    m_cell->nameField()->setText(
        QStringLiteral("A much longer name that cannot fit into the row any more at all"));
    // Return ends the editing. The label may come back a little later, hence the wait on the next
    // line.
    QTest::keyClick(m_cell->nameField(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_cell->shownNameLabel()->isHidden(); }, 5000));
    EXPECT_TRUE(m_cell->nameField()->isHidden());
    // The label has taken over the new name, and its tooltip gives that name uncut.
    EXPECT_EQ(m_cell->shownNameLabel()->toolTip(), m_cell->nameField()->text());
}

// One row's buttons at a time, and never over text: the kind and view lines
// give way while they show.
TEST_F(VeskDropCellViewTest, OneRowShowsItsButtonsAtATimeAndTheyCoverNoText)
{
    // A second row in the same window, because which row shows its buttons is kept for all rows
    // together and read through the static rowShowingActions().
    auto* other = new VeskDropCellView(m_window.get());
    other->setControllerDelegate(&m_delegate);
    other->show();
    const VSKDropRef first = DropRows::cachedDrop(QStringLiteral("one.png"));
    const VSKDropRef failed = DropRows::makeDrop(QStringLiteral("two.png"));
    failed->setIsFailedUpload(true);
    m_cell->setupForDrop(first);
    other->setupForDrop(failed);
    // A failed row no one points at keeps "Upload failed" in sight.
    QTest::qWait(VeskDropCellView::RevealDelayMs + 200); // past the reveal delay
    EXPECT_EQ(VeskDropCellView::rowShowingActions(), nullptr);
    // The notice is at full opacity while no buttons show, although the drop has failed and its
    // buttons are prepared.
    EXPECT_EQ(WidgetAlpha::alpha(other->failedUploadView()), 1.0);
    // Opens the buttons directly, without a pointer event, so the other row is the holder when the
    // pointer enters m_cell.
    other->showActionView();
    ASSERT_EQ(VeskDropCellView::rowShowingActions(), other);

    enter();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownButtons() == 5; }, 10000));
    // The second reveal takes the place over, and the former holder has to hide its buttons
    // without having received a leave event.
    EXPECT_EQ(VeskDropCellView::rowShowingActions(), m_cell);
    for (VeskDropCellActionView* view : other->actionViews())
        EXPECT_FALSE(view->isVisible()) << "the other row's buttons went";
    ASSERT_TRUE(QTest::qWaitFor([&] { return WidgetAlpha::alpha(m_cell->viewCounterLabel()) == 0.0; }, 5000));
    // Checked without a wait of its own: the kind line fades together with the view count and must
    // have arrived at 0 with it.
    EXPECT_EQ(WidgetAlpha::alpha(m_cell->dropKindLabel()), 0.0);
    // The buttons lie below the name: nothing of the name is under them.
    const QRect buttons = m_cell->dropActionStackView()->geometry();
    EXPECT_FALSE(buttons.intersects(m_cell->shownNameLabel()->geometry()));

    leave();
    ASSERT_TRUE(QTest::qWaitFor([&] { return WidgetAlpha::alpha(m_cell->viewCounterLabel()) == 1.0; }, 5000));
    EXPECT_EQ(WidgetAlpha::alpha(m_cell->dropKindLabel()), 1.0);
    // With the pointer gone no row is the holder, so the next reveal has nothing to take away.
    EXPECT_EQ(VeskDropCellView::rowShowingActions(), nullptr);

    // A row reused while showing its buttons shows the next drop plainly.
    enter();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownButtons() == 5; }, 10000));
    // Reuse happens with the pointer still inside and the buttons up; no leave event comes to
    // restore the text lines, so the row has to do that itself.
    m_cell->prepareForReuse();
    m_cell->setupForDrop(DropRows::cachedDrop(QStringLiteral("three.png")));
    EXPECT_EQ(shownButtons(), 0);
    EXPECT_EQ(WidgetAlpha::alpha(m_cell->viewCounterLabel()), 1.0);
    EXPECT_EQ(VeskDropCellView::rowShowingActions(), nullptr);
    // The failed row's Retry stays clear of its name.
    EXPECT_FALSE(other->retryButton()->geometry().intersects(other->shownNameLabel()->geometry()));
    delete other;
}

// A free user points at a row's name until its tooltip shows, then goes down
// to the lock and clicks at once: the click reaches the lock. (A tooltip shown
// under the pointer lay over the row's buttons, and its window took the click.)
TEST_F(VeskDropCellViewTest, ALockClickRightAfterTheNamesTooltipShowedOpensTheSecuritySheet)
{
    // Within the screen, so that no tooltip is turned back at its edge.
    m_window->move(100, 100);
    // A name whose tooltip reaches past the lock.
    const VSKDropRef drop =
        DropRows::cachedDrop(QStringLiteral("minutes of the planning meeting, week 51, with the notes.txt"));
    m_cell->setupForDrop(drop);
    enter();
    VeskDropCellActionView* privacy = m_cell->privacyView();
    ASSERT_TRUE(privacy);
    // The buttons grow while they appear, so the test waits for the full size; the click position
    // is worked out from the button's final place.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return privacy->isVisible() && privacy->buttonSize() == VeskDropCellActionView::ButtonSize; },
        5000));

    // The pointer rests on the name's lower part: the application asks for its tooltip.
    QLabel* name = m_cell->shownNameLabel();
    // Four pixels above the name's lower edge, close to the buttons below, where a tooltip placed
    // under the pointer would cover them.
    const QPoint rest(20, name->height() - 4);
    QHelpEvent help(QEvent::ToolTip, rest, name->mapToGlobal(rest));
    QApplication::sendEvent(name, &help);
    const QString whole = name->toolTip();
    QLabel* tip = nullptr;
    // A tooltip is a window of its own, so it is found among the top-level widgets by its window
    // type and by its text, the whole name.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* label = qobject_cast<QLabel*>(window);
                if (label && label->windowType() == Qt::ToolTip && label->isVisible() &&
                    label->text() == whole)
                    tip = label;
            }
            return tip != nullptr;
        },
        5000));

    // The click goes where the window system sends it: to a tooltip's window
    // when one lies there (it is stacked over the others), else to the row's.
    VeskHoverButton* lock = privacy->actionButton();
    // Taken in screen coordinates, because the tooltip and the row lie in different windows.
    const QPoint target = lock->mapToGlobal(lock->rect().center());
    QWindow* window = tip->geometry().contains(target) ? tip->windowHandle() : m_window->windowHandle();
    // The click goes to a window, not to the button, so Qt looks up the widget under the point.
    // Sent straight to the button it would arrive even when something covers it.
    QTest::mouseClick(window, Qt::LeftButton, {}, window->mapFromGlobal(target));
    // Looks for the one entry instead of comparing the list, since hovering has recorded a
    // selection before it.
    EXPECT_TRUE(m_delegate.calls.contains(QStringLiteral("security:%1:sender").arg(drop->slug())))
        << m_delegate.calls.join(QLatin1Char(' ')).toStdString();
    // The button stack's geometry is relative to the row, so it is moved by the row's screen
    // position before it is compared with the tooltip's.
    EXPECT_FALSE(tip->geometry().intersects(
        m_cell->dropActionStackView()->geometry().translated(m_cell->mapToGlobal(QPoint(0, 0)))))
        << "the tooltip leaves the row's buttons clear";

    // It goes the moment the pointer leaves the name, to lie over nothing else.
    QEvent leaving(QEvent::Leave);
    QApplication::sendEvent(name, &leaving);
    // No wait in between: a tooltip that fades or closes on a timer would fail here.
    EXPECT_FALSE(tip->isVisible());
}
