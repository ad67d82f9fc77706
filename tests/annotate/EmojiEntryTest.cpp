/*
 * Follows an emoji from the click on the button to the graphic on the canvas. A click gives the
 * button a hidden text view that takes the focus, and text committed to that view is posted as a
 * notification with the button as its object, after which the view goes. The fixture records these
 * notifications in a list that the tests compare with the views left and the analytics events. The
 * last test checks a lone view's answers to range requests.
 */
#include "annotate/AnalyticsRecorder.h"
#include "annotate/CanvasHost.h"
#include "annotate/controls/EmojiButton.h"
#include "annotate/controls/EmojiHiddenTextView.h"
#include "annotate/controls/EmojiPalette.h"
#include "foundation/MainThreadMarks.h"
#include "platform/NotificationCenter.h"
#include "support/TestEnvironment.h"

#include <QInputMethodEvent>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Posted
{
    QObject* object = nullptr;
    QString text;
};

class EmojiEntryTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        Graphic::registerDefaults();
        // The observer captures this fixture, so the token is kept for TearDown: an observer left
        // behind would append to the list of a destroyed test.
        m_token = NotificationCenter::defaultCenter().addObserver(
            EmojiButton::CreateEmojiTextNotification, [this](const Notification& notification) {
                posted.append({notification.object.value<QObject*>(),
                               notification.userInfo.value(EmojiButton::CreateEmojiTextKey).toString()});
            });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(m_token);
        // The palette is shared between tests. It is hidden so that the next test does not find it
        // open, and looked up in a way that does not ask for a new one.
        if (EmojiPalette* palette = EmojiPalette::sharedIfExists())
            palette->hide();
        KivraTest::TearDown();
    }
    QList<Posted> posted;

private:
    NotificationCenter::Token m_token = 0;
};

// Finds the views that are still children of the button, including a replaced one that the button
// no longer reports as its current view.
QList<EmojiHiddenTextView*> hiddenViews(const EmojiButton& button)
{
    return button.findChildren<EmojiHiddenTextView*>();
}

} // namespace

TEST_F(EmojiEntryTest, APaletteChoiceIsPostedOnceFromTheButtonAndTheViewGoes)
{
    AnalyticsRecorder analytics;
    CanvasHost host(QSize(400, 300), QSize(800, 600));
    auto* button = new EmojiButton(QRect(0, 0, 35, 35), &host.window);
    button->show();
    // The frame ends on the button's lower edge: 28 + 7 = 35.
    EXPECT_EQ(button->textViewFrame(), QRect(12, 28, 7, 7));

    QTest::mouseClick(button, Qt::LeftButton);
    // A QPointer turns null when the view is destroyed, which lets the test watch for the deletion
    // without touching a dead object.
    QPointer<EmojiHiddenTextView> view = button->hiddenTextView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->geometry(), QRect(12, 28, 7, 7));
    EXPECT_EQ(host.window.focusWidget(), view.data());
    // The palette opens after the click's own event.
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return EmojiPalette::sharedIfExists() && EmojiPalette::sharedIfExists()->isVisible(); }, 10000));
    // The two negatives cancel out: this passes when the attribute is set, so that showing the
    // palette does not activate its window and the hidden view can keep the focus.
    EXPECT_FALSE(EmojiPalette::sharedIfExists()->testAttribute(Qt::WA_ShowWithoutActivating) == false);

    const QString grin = QString::fromUcs4(U"\U0001F600");
    ASSERT_TRUE(EmojiPalette::typeIntoFocus(grin));
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.first().object, button);
    EXPECT_EQ(posted.first().text, grin);
    // The button lets go of the view at once, while the deletion itself may need the event loop,
    // hence the wait that follows.
    EXPECT_EQ(button->hiddenTextView(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&view] { return view.isNull(); }, 10000));
    EXPECT_TRUE(hiddenViews(*button).isEmpty());
    // Once the view is deleted its pointer is null, so this asks that the window still has a focus
    // widget.
    EXPECT_NE(host.window.focusWidget(), view.data());
    // A second emoji needs a second click: nothing takes the text now.
    EmojiPalette::typeIntoFocus(grin);
    EXPECT_EQ(posted.size(), 1);

    // The canvas of this window turns it into one emoji graphic; another window's canvas does not.
    CanvasHost other(QSize(400, 300), QSize(800, 600));
    QTest::mouseClick(button, Qt::LeftButton);
    // Counted after the first emoji, so the difference of one belongs to the commit below alone.
    const int before = int(host.graphics().size());
    button->hiddenTextView()->setFocus();
    // This time the text arrives as an input method commit, without the palette, and must end in
    // the same notification.
    QInputMethodEvent commit;
    commit.setCommitString(grin);
    QApplication::sendEvent(button->hiddenTextView(), &commit);
    EXPECT_EQ(posted.size(), 2);
    EXPECT_EQ(host.graphics().size(), before + 1);
    EXPECT_TRUE(other.graphics().isEmpty());

    // One event per click.
    EXPECT_EQ(analytics.names(), (QStringList{EmojiButton::ClickedEvent, EmojiButton::ClickedEvent}));
}

TEST_F(EmojiEntryTest, ASecondClickReplacesTheHiddenViewAndDropsItsComposition)
{
    AnalyticsRecorder analytics;
    QWidget window;
    auto* button = new EmojiButton(QRect(0, 0, 35, 35), &window);
    window.show();
    QTest::mouseClick(button, Qt::LeftButton);
    QPointer<EmojiHiddenTextView> first = button->hiddenTextView();
    ASSERT_TRUE(first);
    // Preedit text without a commit: the view holds it as marked text, and nothing may be posted
    // for it.
    QInputMethodEvent compose(QStringLiteral("ka"), {});
    QApplication::sendEvent(first, &compose);
    EXPECT_TRUE(first->hasMarkedText());

    QTest::mouseClick(button, Qt::LeftButton);
    // The first view may already be deleted here, so the pointer is tested before the call.
    EXPECT_FALSE(first && first->hasMarkedText());
    EXPECT_NE(button->hiddenTextView(), first.data());
    ASSERT_TRUE(QTest::qWaitFor([&first] { return first.isNull(); }, 10000));
    EXPECT_EQ(hiddenViews(*button).size(), 1);
    EXPECT_TRUE(posted.isEmpty());

    // A view the window will not focus: no palette, the event still goes.
    if (EmojiPalette* palette = EmojiPalette::sharedIfExists())
        palette->hide();
    button->dismissHiddenTextView();
    window.setEnabled(false);
    // Called directly because a disabled window's widgets take no mouse clicks.
    button->clicked();
    // The palette opens only after the click's own event, so queued work must run first; otherwise
    // the check for no palette would pass too early.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    EXPECT_FALSE(EmojiPalette::sharedIfExists() && EmojiPalette::sharedIfExists()->isVisible());
    // Two mouse clicks and the direct call make three.
    EXPECT_EQ(analytics.events().size(), 3);
    EXPECT_EQ(analytics.events().last().source, "emoji button");
}

TEST_F(EmojiEntryTest, RangeRequestsStayInsideTheText)
{
    EmojiHiddenTextView view;
    // No case expects 99, so the first case fails if the outputs are left unwritten.
    qsizetype location = 99;
    qsizetype length = 99;
    const struct
    {
        QString text;
        qsizetype askedLocation, askedLength;
        QString answer;
        qsizetype location, length;
    } cases[] = {
        {"", 0, 1, QString(), EmojiHiddenTextView::NotFound, 0},
        {"", 3, 2, QString(), EmojiHiddenTextView::NotFound, 0},
        {"abc", 1, 10, "bc", 1, 2},
        {"abc", 0, 2, "ab", 0, 2},
        {"abc", 3, 1, QString(), EmojiHiddenTextView::NotFound, 0},
    };
    // A range that runs past the end is cut: 10 characters from 1 in "abc" give "bc" with length
    // 2. A start at the end, such as 3 in "abc", finds nothing, and neither does any range in an
    // empty text.
    for (const auto& entry : cases) {
        view.setPlainText(entry.text);
        const QString answer = view.attributedSubstringForProposedRange(
            entry.askedLocation, entry.askedLength, &location, &length);
        EXPECT_EQ(answer, entry.answer) << entry.text.toStdString() << entry.askedLocation;
        // QString compares null and empty as equal, so the difference between no answer and an
        // empty one needs its own check.
        EXPECT_EQ(answer.isNull(), entry.answer.isNull());
        EXPECT_EQ(location, entry.location);
        EXPECT_EQ(length, entry.length);
    }
}
