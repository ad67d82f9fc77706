/*
 * Checks a shortcut recorder from three sides: values set in code, keys typed by the user and keys
 * it refuses. A recording cell acts as the view's delegate and reads the value back from the view
 * at each notice. Typed keys go to the QKeySequenceEdit inside the view, which finishes with a
 * delay, so those tests wait for a signal or for the displayed text.
 */
#include "foundation/ui/controls/HelperShortcutView.h"
#include "foundation/ui/controls/ShortcutKeyEdit.h"
#include "platform/desktop/GlobalShortcutsKeyMap.h"

#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class RecordingCell : public ShortcutCellDelegate
{
public:
    // The value is read from the view during the call, so an entry shows what was stored at that
    // moment; a notice sent before storing would record the old value.
    void shortcutValueDidChange(HelperShortcutView* view) override { seen.push_back(view->shortcutValue()); }
    std::vector<std::optional<Shortcut>> seen;
};

TEST(HelperShortcutView, TellsItsCellAfterStoringAndNotOnceTheCellIsGone)
{
    HelperShortcutView view;
    EXPECT_EQ(view.delegate(), nullptr);
    auto cell = std::make_unique<RecordingCell>();
    view.setDelegate(cell.get());

    const Shortcut shortcut(0x15, Shortcut::Command | Shortcut::Shift); // the "4" key
    view.setShortcutValue(shortcut);
    ASSERT_EQ(cell->seen.size(), 1u);
    EXPECT_EQ(cell->seen.front(), shortcut); // read back from the view: stored first
    view.setShortcutValue(std::nullopt);
    ASSERT_EQ(cell->seen.size(), 2u);
    EXPECT_FALSE(cell->seen.back().has_value());

    // The cell dies before the view and nobody calls setDelegate(nullptr), so the view must notice
    // by itself. The next change is then stored without a call to the dead cell.
    cell.reset();
    EXPECT_EQ(view.delegate(), nullptr);
    view.setShortcutValue(shortcut);
    EXPECT_EQ(view.shortcutValue(), shortcut);
}

TEST(HelperShortcutView, RecordsWhatTheUserPresses)
{
    HelperShortcutView view;
    RecordingCell cell;
    view.setDelegate(&cell);
    auto* editor = view.findChild<QKeySequenceEdit*>();
    ASSERT_NE(editor, nullptr);
    view.show();
    editor->setFocus();

    QSignalSpy changed(&view, &ShortcutRecorderView::shortcutValueChanged);
    QTest::keyClick(editor, Qt::Key_5, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(changed.wait(5000)); // the editor finishes a second after the last key
    ASSERT_TRUE(view.shortcutValue().has_value());
    // The expected codes come from the key map rather than from fixed numbers, because what Qt
    // calls Control differs between platforms.
    EXPECT_EQ(view.shortcutValue()->keyCode(), GlobalShortcutsKeyMap::keyCodeForQtKey(Qt::Key_5));
    EXPECT_EQ(view.shortcutValue()->modifierFlags(),
              GlobalShortcutsKeyMap::flagsForQtModifiers(Qt::ControlModifier | Qt::ShiftModifier));
    ASSERT_EQ(cell.seen.size(), 1u);
    EXPECT_EQ(editor->keySequence(), ShortcutRecorderView::keySequenceForShortcut(view.shortcutValue()));
}

// A key the field refuses records nothing, keeps the old shortcut and says why
// in the field until the note times out.
TEST(HelperShortcutView, ARefusedKeySaysWhyInTheFieldAndKeepsTheShortcut)
{
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString note;
    };
    // Shift+7 gets the same note as a plain A: Shift alone does not make a key acceptable as a
    // shortcut.
    const Case cases[] = {
        {Qt::Key_Escape, Qt::NoModifier, ShortcutKeyEdit::EscapeNote},
        {Qt::Key_A, Qt::NoModifier, ShortcutKeyEdit::BareKeyNote},
        {Qt::Key_7, Qt::ShiftModifier, ShortcutKeyEdit::BareKeyNote},
    };
    const Shortcut kept(0x15, Shortcut::Command | Shortcut::Shift);
    for (const Case& c : cases) {
        HelperShortcutView view;
        view.setShortcutValue(kept);
        // Taken before the key press, so the wait below can tell when the note has given way to
        // the old text.
        const QString shown = view.displayedText();
        auto* editor = view.findChild<QKeySequenceEdit*>();
        ASSERT_NE(editor, nullptr);
        view.show();
        editor->setFocus();
        QSignalSpy changed(&view, &ShortcutRecorderView::shortcutValueChanged);
        QTest::keyClick(editor, c.key, c.modifiers);
        EXPECT_EQ(view.displayedText(), c.note) << c.note.toStdString();
        // The wait ends as soon as the text is back; the extra ten seconds are slack for a slow
        // machine.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.displayedText() == shown; },
                                    ShortcutKeyEdit::NoteDurationMs + 10000));
        EXPECT_TRUE(changed.isEmpty());
        EXPECT_EQ(view.shortcutValue(), kept);
    }
}

} // namespace
