/*
 * Paints a hint over an empty plain text editor and offers the editing keys to a callback before
 * the editor sees them. Setting the hint requests a repaint, and painting checks at that moment
 * whether the document is still empty. A key the callback declines, or that arrives with no
 * callback installed, takes the editor's normal path.
 */
#include "recordings/panels/PlaceholderTextView.h"

#include <QKeyEvent>
#include <QPainter>

PlaceholderTextView::PlaceholderTextView(QWidget* parent) : QPlainTextEdit(parent) {}

void PlaceholderTextView::setPlaceholderString(const QString& placeholder)
{
    m_placeholder = placeholder;
    viewport()->update();
}

// For a drawn rectangle of 300 by 200 at the origin, the inset leaves x 24 to 276 and y 10 to 190.
// The shift of (0, 10) then gives y 20 to 200, so the text area ends at the lower edge.
QRect PlaceholderTextView::placeholderRect(const QRect& drawn) const
{
    // Inset by left + right and top + bottom on each side, then moved by
    // (left - right, top - bottom): with the default insets 24 in and 20 down.
    const int horizontal = m_insets.left() + m_insets.right();
    const int vertical = m_insets.top() + m_insets.bottom();
    return drawn.adjusted(horizontal, vertical, -horizontal, -vertical)
        .translated(m_insets.left() - m_insets.right(), m_insets.top() - m_insets.bottom());
}

void PlaceholderTextView::paintEvent(QPaintEvent* event)
{
    // The base class paints first, so the hint lies on top of what it draws.
    QPlainTextEdit::paintEvent(event);
    if (!document()->isEmpty() || m_placeholder.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setFont(font());
    QColor color = palette().color(QPalette::PlaceholderText);
    painter.setPen(color);
    painter.drawText(placeholderRect(viewport()->rect()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     m_placeholder);
}

void PlaceholderTextView::keyPressEvent(QKeyEvent* event)
{
    static const QList<std::pair<QKeySequence::StandardKey, EditAction>> keys = {
        {QKeySequence::Copy, EditAction::Copy},   {QKeySequence::Cut, EditAction::Cut},
        {QKeySequence::Paste, EditAction::Paste}, {QKeySequence::SelectAll, EditAction::SelectAll},
        {QKeySequence::Undo, EditAction::Undo},   {QKeySequence::Redo, EditAction::Redo},
    };
    if (editHandler) {
        for (const auto& [key, action] : keys) {
            // A false answer does not consume the key, which then falls through to the base class.
            if (event->matches(key) && editHandler(action)) {
                event->accept();
                return;
            }
        }
        // Delete with a selection removes it through the window, which stores.
        if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
            event->modifiers() == Qt::NoModifier && textCursor().hasSelection() &&
            editHandler(EditAction::Delete)) {
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void PlaceholderTextView::focusInEvent(QFocusEvent* event)
{
    viewport()->update();
    QPlainTextEdit::focusInEvent(event);
}
