/*
 * Translates between the editor's Qt key sequence and the stored Shortcut. The end of editing
 * leads to recordFromEditor, which either stores a new value through setShortcutValue or puts the
 * old one back in the field. m_value is the value of record, and the editor only displays it.
 */
#include "ShortcutRecorderView.h"

#include "GlobalShortcutsKeyMap.h"

#include <QHBoxLayout>
#include <QKeySequenceEdit>

ShortcutRecorderView::ShortcutRecorderView(QWidget* parent)
    : QWidget(parent), m_editor(new QKeySequenceEdit(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editor);
    connect(m_editor, &QKeySequenceEdit::editingFinished, this, &ShortcutRecorderView::recordFromEditor);
}

ShortcutRecorderView::~ShortcutRecorderView()
{
    // The editor reports the end of editing when it loses focus on its way out.
    m_editor->disconnect(this);
}

std::optional<Shortcut> ShortcutRecorderView::shortcutFromKeyCombination(QKeyCombination combination)
{
    const int keyCode = GlobalShortcutsKeyMap::keyCodeForQtKey(combination.key());
    // A negative code marks a key without a mapping, and the caller then keeps its old value.
    if (keyCode < 0)
        return std::nullopt;
    return Shortcut(keyCode, GlobalShortcutsKeyMap::flagsForQtModifiers(combination.keyboardModifiers()));
}

QKeySequence ShortcutRecorderView::keySequenceForShortcut(const std::optional<Shortcut>& value)
{
    if (!value)
        return {};
    const Qt::Key key = GlobalShortcutsKeyMap::qtKeyForKeyCode(value->keyCode());
    // The field is shown empty for an unmapped key code, while the stored value stays as it is.
    if (key == Qt::Key_unknown)
        return {};
    return QKeySequence(
        QKeyCombination(GlobalShortcutsKeyMap::qtModifiersForFlags(value->modifierFlags()), key));
}

void ShortcutRecorderView::setShortcutValue(const std::optional<Shortcut>& value)
{
    m_value = value;
    // Blocked so that filling the field from code sends no editor signals; listeners hear only
    // shortcutValueChanged, after both value and field are updated.
    const QSignalBlocker blocker(m_editor);
    m_editor->setKeySequence(keySequenceForShortcut(value));
    emit shortcutValueChanged();
}

void ShortcutRecorderView::recordFromEditor()
{
    const QKeySequence sequence = m_editor->keySequence();
    if (sequence.isEmpty()) {
        // An emptied field counts as a choice: it clears the shortcut and is announced like a new
        // value.
        setShortcutValue(std::nullopt);
        return;
    }
    // A key sequence can hold several combinations; just the first becomes the shortcut.
    const std::optional<Shortcut> recorded = shortcutFromKeyCombination(sequence[0]);
    if (!recorded) {
        // Show the old value again.
        const QSignalBlocker blocker(m_editor);
        m_editor->setKeySequence(keySequenceForShortcut(m_value));
        return;
    }
    setShortcutValue(recorded);
}
