/*
 * Turns typed or committed text into a signal while staying invisible. Key presses and input
 * method events both emit shouldChangeText before the base class inserts the text. m_preedit
 * mirrors the unfinished composition, which hasMarkedText reports and discardMarkedText drops.
 */
#include "annotate/controls/EmojiHiddenTextView.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>

EmojiHiddenTextView::EmojiHiddenTextView(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("emojiHiddenTextView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setBackgroundVisible(false);
    // No background and a clear insertion point: the view is never seen.
    setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    QPalette clear = palette();
    clear.setColor(QPalette::Text, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    setPalette(clear);
    setCursorWidth(0);
    // Tab moves the focus on instead of being inserted as text.
    setTabChangesFocus(true);
}

QString EmojiHiddenTextView::attributedSubstringForProposedRange(qsizetype location, qsizetype length,
                                                                 qsizetype* actualLocation,
                                                                 qsizetype* actualLength) const
{
    const QString text = toPlainText();
    if (location < 0 || location >= text.size()) {
        if (actualLocation)
            *actualLocation = NotFound;
        if (actualLength)
            *actualLength = 0;
        return {};
    }
    // With the text "abcd", location 3 and length 5, the cut is 1 and the result "d". A location
    // of 4 has already been turned away above.
    const qsizetype cut = qMin(length, text.size() - location);
    if (actualLocation)
        *actualLocation = location;
    if (actualLength)
        *actualLength = cut;
    return text.mid(location, cut);
}

bool EmojiHiddenTextView::hasMarkedText() const
{
    return !m_preedit.isEmpty();
}

void EmojiHiddenTextView::discardMarkedText()
{
    if (m_preedit.isEmpty())
        return;
    m_preedit.clear();
    QInputMethodEvent clear;
    // Calls the base class directly with an empty event, which clears the shown composition
    // without passing through the override below.
    QPlainTextEdit::inputMethodEvent(&clear);
    if (hasFocus())
        QGuiApplication::inputMethod()->reset();
}

QVariant EmojiHiddenTextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Surrounding text requests stay inside the (empty) text.
    if (query == Qt::ImSurroundingText || query == Qt::ImTextBeforeCursor || query == Qt::ImTextAfterCursor)
        return toPlainText();
    return QPlainTextEdit::inputMethodQuery(query);
}

void EmojiHiddenTextView::inputMethodEvent(QInputMethodEvent* event)
{
    // Stored before the signal, so a listener sees the state after this event: a commit without
    // preedit text already counts as no composition.
    m_preedit = event->preeditString();
    if (!event->commitString().isEmpty())
        emit shouldChangeText(event->commitString());
    QPlainTextEdit::inputMethodEvent(event);
}

void EmojiHiddenTextView::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    // Shift gives no text, and Return or Backspace give control characters, so none of them emits
    // the signal.
    if (!text.isEmpty() && text.at(0).isPrint())
        emit shouldChangeText(text);
    QPlainTextEdit::keyPressEvent(event);
}
