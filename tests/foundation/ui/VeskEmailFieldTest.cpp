// The e-mail token field as a user meets it: typing, pasting, deleting, the
// token menu and what its controller hears.
#include "foundation/ui/controls/VeskEmailField.h"
#include "foundation/ui/controls/VeskEmailFieldDelegate.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>
#include <iostream>

namespace {

// Writes the callbacks into one list in the order they arrive, so a test can check their order and
// number as well as their content.
class RecordingDelegate : public QObject, public VeskEmailFieldDelegate
{
public:
    void clearValidation() override { calls << QStringLiteral("clear"); }
    void emailValidationFailed(const QStringList& entries) override
    {
        // The entries are joined into one string: "a" and "b" are recorded as "failed:a,b".
        calls << QStringLiteral("failed:") + entries.join(u',');
    }
    void emailFieldDidChange(VeskEmailField* field) override
    {
        (void)field;
        calls << QStringLiteral("changed");
    }
    QStringList calls;
};

// Shows and activates a real field before each test, because typing, shortcuts and focus checks
// need an active window. Keys go to the inner editor, while clicks on tokens go to the viewport.
class VeskEmailFieldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        field.resize(320, 80);
        field.setControllerDelegate(&delegate);
        field.show();
        field.activateWindow();
        // A fatal failure here makes the test body be skipped, so no test runs against an inactive
        // window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
        field.editor()->setFocus();
    }

    void type(const QString& text) { QTest::keyClicks(field.editor(), text); }

    // Declared before the field, so it is destroyed after it and the field never outlives its
    // delegate.
    RecordingDelegate delegate;
    VeskEmailField field;
};

// Counts only the time this thread spent on the processor. Whole milliseconds are kept: 2 s and
// 345678901 ns give 2345.
qint64 threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

const QString kA = QStringLiteral("ann@example.com");
const QString kMe = QStringLiteral("me@example.com");
const QString kC = QStringLiteral("cy@example.org");

} // namespace

TEST_F(VeskEmailFieldTest, SeparatorsMakeTokensAndBracketsKeepTheAddress)
{
    const struct
    {
        QString typed;
        QStringList value;
    } rows[] = {
        {kA + u';' + kC, {kA, kC}},
        {kA + u',' + kC, {kA, kC}},
        {kA + u' ' + kC, {kA, kC}},
        {QStringLiteral("Ann<") + kA + QStringLiteral(">,"), {kA}},
        {QStringLiteral("x>y<z;"), {QStringLiteral("x>y<z")}},
    };
    for (const auto& row : rows) {
        field.clearText();
        type(row.typed);
        EXPECT_EQ(field.objectValue(), row.value) << row.typed.toStdString();
    }

    field.clearText();
    type(kA);
    // Tab must end the token and stay in the field. If it moved the focus on, the last check of
    // this test would fail.
    QTest::keyClick(field.editor(), Qt::Key_Tab);
    type(kC);
    EXPECT_EQ(field.objectValue(), (QStringList{kA, kC}));
    EXPECT_TRUE(field.editor()->hasFocus());
}

TEST_F(VeskEmailFieldTest, InvalidEntryStaysPlainTextWithoutMenuAndIsReported)
{
    type(QStringLiteral("nobody;") + kA + u';');
    EXPECT_EQ(field.objectValue(), (QStringList{QStringLiteral("nobody"), kA}));
    EXPECT_EQ(VeskEmailField::styleForRepresentedObject(QStringLiteral("nobody")),
              VeskEmailField::TokenStyle::PlainText);
    EXPECT_EQ(VeskEmailField::styleForRepresentedObject(kA), VeskEmailField::TokenStyle::Rounded);
    EXPECT_EQ(field.menuForRepresentedObject(QStringLiteral("nobody")), nullptr);
    // The flag picks one side: false gives the entries that are not addresses, true gives the
    // valid ones.
    EXPECT_EQ(field.getEmails(false), QStringList{QStringLiteral("nobody")});
    EXPECT_EQ(field.getEmails(true), QStringList{kA});
    // Typing ends with a "changed" call, so finding "failed" last shows that validateEmails
    // reports to the delegate itself besides returning false.
    EXPECT_FALSE(field.validateEmails());
    EXPECT_EQ(delegate.calls.last(), QStringLiteral("failed:nobody"));

    // Only the address is drawn as a chip: the plain entry leaves the background bare.
    const QImage image = field.viewport()->grab().toImage();
    const QColor base = field.viewport()->palette().color(QPalette::Base);
    // Samples three pixels in from the token's left edge at mid height, where a chip's fill shows
    // and a plain entry leaves the base colour.
    const auto insideLeft = [&](qsizetype index) {
        const QRect rect = field.tokenRect(index);
        return image.pixelColor(rect.left() + 3, rect.center().y());
    };
    EXPECT_EQ(insideLeft(0), base);
    EXPECT_NE(insideLeft(1), base);
}

// A single key is enough for the full sequence, since unfinished text is validated too: "x" is no
// address, so a failure comes between the clear and the change.
TEST_F(VeskEmailFieldTest, DelegateHearsClearThenFailuresThenChange)
{
    type(QStringLiteral("x"));
    EXPECT_EQ(delegate.calls,
              (QStringList{QStringLiteral("clear"), QStringLiteral("failed:x"), QStringLiteral("changed")}));

    delegate.calls.clear();
    // Removing the only character leaves nothing to validate, so the failure call drops out. An
    // empty field counts as valid.
    QTest::keyClick(field.editor(), Qt::Key_Backspace);
    EXPECT_EQ(delegate.calls, (QStringList{QStringLiteral("clear"), QStringLiteral("changed")}));
    EXPECT_TRUE(field.objectValue().isEmpty());
    EXPECT_TRUE(field.validateEmails());
    EXPECT_TRUE(field.getEmails(true).isEmpty());
    EXPECT_TRUE(field.getEmails(false).isEmpty());

    // Setting the tokens from code is no user change.
    delegate.calls.clear();
    field.setEmails({kA, QStringLiteral("bad")});
    field.clearText();
    EXPECT_TRUE(delegate.calls.isEmpty());
}

TEST_F(VeskEmailFieldTest, KeptAddressSurvivesBackspaceButNotASelectionStartingBeforeIt)
{
    field.setNotRemovableTokens({kMe});
    field.setEmails({kA, kMe});
    // After setEmails the caret stands behind the last token, so Backspace aims at the kept
    // address. The refusal is silent: the delegate hears nothing.
    QTest::keyClick(field.editor(), Qt::Key_Backspace);
    EXPECT_EQ(field.objectValue(), (QStringList{kA, kMe}));
    EXPECT_TRUE(delegate.calls.isEmpty());

    // With the order turned round the last token is an ordinary one and goes, although a kept one
    // stands before it.
    field.setEmails({kMe, kA});
    QTest::keyClick(field.editor(), Qt::Key_Backspace);
    EXPECT_EQ(field.objectValue(), QStringList{kMe});
    EXPECT_EQ(delegate.calls.last(), QStringLiteral("changed"));

    // Shift-click from the first token to the kept one, then delete.
    field.setEmails({kA, kMe, kC});
    QTest::mouseClick(field.viewport(), Qt::LeftButton, {}, field.tokenRect(0).center());
    QTest::mouseClick(field.viewport(), Qt::LeftButton, Qt::ShiftModifier, field.tokenRect(1).center());
    // The selection covers ann and the kept address but not cy. Only the token the selection
    // starts on decides, so the kept one is deleted along with ann.
    EXPECT_EQ(field.selectionCount(), 2);
    QTest::keyClick(field.editor(), Qt::Key_Backspace);
    EXPECT_EQ(field.objectValue(), QStringList{kC});

    // A selection starting on the kept address stays.
    field.setEmails({kMe, kA});
    field.selectTokens(0, 2);
    QTest::keyClick(field.editor(), Qt::Key_Delete);
    EXPECT_EQ(field.objectValue(), (QStringList{kMe, kA}));

    // Typing over a selection replaces it, kept address or not.
    type(QStringLiteral("par"));
    // The refused deletion left both tokens selected, so "p" replaces them and "a" and "r" extend
    // the new text.
    EXPECT_EQ(field.objectValue(), QStringList{QStringLiteral("par")});

    // Select all takes the tokens and the text being typed, unless a kept one leads.
    field.setEmails({kMe, kA});
    type(QStringLiteral("par"));
    QTest::keySequence(field.editor(), QKeySequence::SelectAll);
    QTest::keyClick(field.editor(), Qt::Key_Backspace);
    // The refusal covers the whole selection: the typed "par" stays along with the tokens.
    EXPECT_EQ(field.objectValue(), (QStringList{kMe, kA, QStringLiteral("par")}));
    field.setEmails({kA, kMe});
    type(QStringLiteral("par"));
    QTest::keySequence(field.editor(), QKeySequence::SelectAll);
    QTest::keyClick(field.editor(), Qt::Key_Backspace);
    EXPECT_TRUE(field.objectValue().isEmpty());
}

TEST_F(VeskEmailFieldTest, RemoveMenuDeletesTheClickedTokenExceptForKeptOnes)
{
    field.setNotRemovableTokens({kMe});
    field.setEmails({kMe, kA, kC});
    // The simulated press brings no context menu event with it, so one is sent by hand at the same
    // point. The result is null when no popup opened. The menu must open without blocking, or
    // sendEvent would not return to the test.
    const auto rightClick = [&](qsizetype index) {
        const QPoint at = field.tokenRect(index).center();
        QTest::mousePress(field.viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, field.viewport()->mapToGlobal(at));
        QApplication::sendEvent(field.viewport(), &menuEvent);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };

    // A kept address offers no menu at all, rather than a menu with a disabled entry.
    EXPECT_EQ(rightClick(0), nullptr);
    EXPECT_EQ(field.menuForRepresentedObject(kMe), nullptr);

    QMenu* menu = rightClick(1);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* remove = menu->actions().first();
    EXPECT_EQ(remove->text(), QStringLiteral("Remove"));
    EXPECT_TRUE(remove->shortcut().isEmpty());
    // Triggering the action does not close the popup, so the menu is closed explicitly afterwards.
    remove->trigger();
    menu->close();
    EXPECT_EQ(field.objectValue(), (QStringList{kMe, kC}));
    EXPECT_EQ(delegate.calls.last(), QStringLiteral("changed"));
}

// Of the 2000 entries, those with an index ending in 9 are broken, which makes 200 invalid and
// 1800 valid. Among the valid ones, indexes divisible by 3 are written as a name with the address
// in brackets.
TEST_F(VeskEmailFieldTest, PastedBlockOfThousandsTokenisesQuickly)
{
    QStringList lines;
    QStringList invalid;
    for (int i = 0; i < 2000; ++i) {
        if (i % 10 == 9) {
            invalid << QStringLiteral("broken%1@").arg(i);
            lines << invalid.last();
        } else if (i % 3 == 0) {
            lines << QStringLiteral("Person%1<p%1@example.com>").arg(i);
        } else {
            lines << QStringLiteral("p%1@example.com").arg(i);
        }
    }
    // The separators take turns, and the first is two characters long: the blank after the comma
    // must not produce an empty entry, or the count would exceed 2000.
    const QString separators[] = {QStringLiteral(", "), QStringLiteral(";"), QStringLiteral("\t"),
                                  QStringLiteral("\n")};
    QString block;
    for (int i = 0; i < lines.size(); ++i)
        block += lines.at(i) + separators[i % 4];
    QApplication::clipboard()->setText(block);

    // The field's own work, measured on its thread's clock so a busy machine
    // does not count against it; the wall time is reported alongside.
    QElapsedTimer timer;
    timer.start();
    const qint64 cpuBefore = threadCpuMilliseconds();
    QTest::keySequence(field.editor(), QKeySequence::Paste);
    // Events queued by the paste are handled inside the measured span, so deferred work counts as
    // well.
    QApplication::processEvents();
    const qint64 cpu = threadCpuMilliseconds() - cpuBefore;
    const qint64 elapsed = timer.elapsed();

    EXPECT_LT(cpu, 500) << "pasting took " << cpu << " ms of processor time";
    EXPECT_EQ(field.objectValue().size(), 2000);
    EXPECT_EQ(field.getEmails(true).size(), 1800);
    EXPECT_EQ(field.getEmails(false), invalid);
    EXPECT_EQ(field.objectValue().at(3), QStringLiteral("p3@example.com"));
    // The whole paste is one change with one clear, one failure list and one change call, not a
    // round per entry.
    EXPECT_EQ(delegate.calls.size(), 3);
    EXPECT_EQ(delegate.calls.value(1), QStringLiteral("failed:") + invalid.join(u','));
    std::cout << "pasted 2000 addresses in " << cpu << " ms (" << elapsed << " ms wall)" << std::endl;
}

// The field holds a delegate it does not own. Once the controller is destroyed the pointer must
// read as null, and later input must still be split and validated with nobody listening.
TEST(VeskEmailFieldDelegateTest, DestroyedControllerIsForgotten)
{
    VeskEmailField field;
    auto controller = std::make_unique<RecordingDelegate>();
    field.setControllerDelegate(controller.get());
    // Inserting text in one go, on a field that was never shown, gives the same three calls as
    // typing.
    field.insertText(QStringLiteral("bad;"));
    EXPECT_EQ(controller->calls.size(), 3);
    controller.reset();
    EXPECT_EQ(field.controllerDelegate(), nullptr);
    field.insertText(QStringLiteral("worse;"));
    EXPECT_FALSE(field.validateEmails());
    EXPECT_EQ(field.getEmails(false), (QStringList{QStringLiteral("bad"), QStringLiteral("worse")}));
}
