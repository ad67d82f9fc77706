/*
 * Turns what is typed into the editor into a Shortcut and shows a Shortcut as a key sequence. When
 * editing finishes, recordFromEditor reads the editor and either passes a new value to
 * setShortcutValue or restores the old one through showValue. Cancelled and refused edits go
 * straight to showValue. m_value is the reference; the editor only displays it.
 */
#include "foundation/ui/controls/ShortcutRecorderView.h"

#include "foundation/ui/controls/ShortcutKeyEdit.h"
#include "platform/Log.h"
#include "platform/desktop/GlobalShortcutsKeyMap.h"

#include <QHBoxLayout>
#include <QLineEdit>

ShortcutRecorderView::ShortcutRecorderView(QWidget* parent)
    : QWidget(parent), m_editor(new ShortcutKeyEdit(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
    connect(m_editor, &QKeySequenceEdit::editingFinished, this, &ShortcutRecorderView::recordFromEditor);
    connect(m_editor, &ShortcutKeyEdit::cancelled, this, [this] {
        Log::info(QStringLiteral("[shortcuts] Escape cancels the edit of %1").arg(objectName()));
        showValue();
    });
    connect(m_editor, &ShortcutKeyEdit::refused, this, [this] {
        Log::info(QStringLiteral("[shortcuts] a key without a modifier is refused for %1").arg(objectName()));
        // A Shift pressed first has already begun a new recording: without this
        // the edit would end empty and clear the shortcut.
        showValue();
    });
}

// This body runs before QWidget deletes its children, so m_editor is still valid. The call cuts
// the lambdas too, since they have this object as context.
ShortcutRecorderView::~ShortcutRecorderView()
{
    // The editor reports the end of editing when it loses focus on its way out.
    m_editor->disconnect(this);
}

std::optional<Shortcut> ShortcutRecorderView::shortcutFromKeyCombination(QKeyCombination combination)
{
    // A negative code means that the map has no entry for the key.
    const int keyCode = GlobalShortcutsKeyMap::keyCodeForQtKey(combination.key());
    if (keyCode < 0)
        return std::nullopt;
    return Shortcut(keyCode, GlobalShortcutsKeyMap::flagsForQtModifiers(combination.keyboardModifiers()));
}

QKeySequence ShortcutRecorderView::keySequenceForShortcut(const std::optional<Shortcut>& value)
{
    if (!value)
        return {};
    const Qt::Key key = GlobalShortcutsKeyMap::qtKeyForKeyCode(value->keyCode());
    // A stored code without a Qt key gives an empty sequence: the field is blank although the
    // value is still held.
    if (key == Qt::Key_unknown)
        return {};
    return QKeySequence(
        QKeyCombination(GlobalShortcutsKeyMap::qtModifiersForFlags(value->modifierFlags()), key));
}

void ShortcutRecorderView::setShortcutValue(const std::optional<Shortcut>& value)
{
    // Set before showValue, which reads m_value, and before the signal, so that listeners find the
    // new value.
    m_value = value;
    showValue();
    emit shortcutValueChanged();
}

QString ShortcutRecorderView::displayedText() const
{
    // While the editor shows a note, this answers the note's text.
    const auto* field = m_editor->findChild<QLineEdit*>();
    return field ? field->text() : QString();
}

void ShortcutRecorderView::showValue()
{
    // Blocking the editor's signals also silences its own link from a changed sequence to
    // refreshText, hence the explicit call below, which also ends a running note.
    const QSignalBlocker blocker(m_editor);
    m_editor->setKeySequence(keySequenceForShortcut(m_value));
    m_editor->refreshText();
}

void ShortcutRecorderView::recordFromEditor()
{
    const QKeySequence sequence = m_editor->keySequence();
    // An edit that ends empty clears the shortcut. The setter is virtual, so a subclass's override
    // handles this case as well.
    if (sequence.isEmpty()) {
        setShortcutValue(std::nullopt);
        return;
    }
    // Only the first combination counts: a sequence typed as Ctrl+K, Ctrl+B records Ctrl+K.
    const std::optional<Shortcut> recorded = ShortcutKeyEdit::isAcceptedCombination(sequence[0])
                                                 ? shortcutFromKeyCombination(sequence[0])
                                                 : std::nullopt;
    if (!recorded || recorded == m_value) {
        // Show the old value again; an unchanged value is not stored again.
        showValue();
        return;
    }
    setShortcutValue(recorded);
}
