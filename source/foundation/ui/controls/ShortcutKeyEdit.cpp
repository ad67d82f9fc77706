/*
 * Filters the keys typed into a key sequence field before the base class records them. Tab is
 * sorted out in event(), Escape and bare keys in keyPressEvent, and what remains goes to the base.
 * The inner line edit's text is rewritten after each step, either with the sequence or with a note
 * that a timer later replaces.
 */
#include "foundation/ui/controls/ShortcutKeyEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

// Leaves out the keypad flag, so that a keypad key counts as having no modifier.
constexpr Qt::KeyboardModifiers ShortcutModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
} // namespace

ShortcutKeyEdit::ShortcutKeyEdit(QWidget* parent) : QKeySequenceEdit(parent)
{
    connect(this, &QKeySequenceEdit::keySequenceChanged, this, &ShortcutKeyEdit::refreshText);
    m_noteTimer.setSingleShot(true);
    m_noteTimer.setInterval(NoteDurationMs);
    connect(&m_noteTimer, &QTimer::timeout, this, &ShortcutKeyEdit::refreshText);
}

bool ShortcutKeyEdit::isAcceptedCombination(QKeyCombination combination)
{
    const int key = combination.key();
    // Function keys pass with or without modifiers.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return true;
    // Shift alone makes a capital letter, not a shortcut.
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers() & ShortcutModifiers;
    // Shift+5 leaves nothing once Shift is taken out and is refused; Ctrl+Shift+5 leaves Ctrl and
    // is accepted.
    return (modifiers & ~Qt::ShiftModifier) != Qt::NoModifier;
}

QString ShortcutKeyEdit::textForSequence(const QKeySequence& sequence)
{
    // The portable form does not vary with the language, so the "Meta+" replaced below is sure to
    // be spelled that way.
    QString text = sequence.toString(QKeySequence::PortableText);
    text.replace(QStringLiteral("Meta+"), QStringLiteral("Super+"));
    return text;
}

void ShortcutKeyEdit::refreshText()
{
    // Ends a note still on show; otherwise its timeout would refresh the field a second time.
    m_noteTimer.stop();
    if (auto* field = findChild<QLineEdit*>())
        field->setText(textForSequence(keySequence()));
}

void ShortcutKeyEdit::showNote(const QString& note)
{
    if (auto* field = findChild<QLineEdit*>())
        field->setText(note);
    // Starting a running timer begins its interval anew, so a second note gets its full time.
    m_noteTimer.start();
}

bool ShortcutKeyEdit::event(QEvent* event)
{
    // The base field records Tab; here plain Tab moves on as everywhere else.
    if (event->type() == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = press->modifiers() & ShortcutModifiers;
        // Shift+Tab arrives as Key_Backtab, usually with Shift still set, so Shift is disregarded
        // there. Calling QWidget::event skips the base's recording and reaches the normal focus
        // change.
        if ((press->key() == Qt::Key_Tab && modifiers == Qt::NoModifier) ||
            (press->key() == Qt::Key_Backtab && (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier))
            return QWidget::event(event);
    }
    return QKeySequenceEdit::event(event);
}

void ShortcutKeyEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // A modifier pressed alone is no combination yet; the base still has to see it to follow the
    // recording.
    if (isModifierKey(key) || key == Qt::Key_unknown) {
        QKeySequenceEdit::keyPressEvent(event);
        refreshText();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ShortcutModifiers;
    if (key == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        event->accept();
        emit cancelled();
        clearFocus();
        // Comes last, because a slot on cancelled() may call refreshText, which would wipe the
        // note and stop its timer.
        showNote(EscapeNote);
        return;
    }
    if (!isAcceptedCombination(QKeyCombination(modifiers, Qt::Key(key)))) {
        event->accept();
        QApplication::beep();
        emit refused();
        showNote(BareKeyNote);
        return;
    }
    QKeySequenceEdit::keyPressEvent(event);
    // The base may have written its own spelling into the field, so the text is set again after
    // it.
    refreshText();
}
