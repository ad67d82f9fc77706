/*
 * Edits a list of e-mail entries as painted tokens followed by a line edit for the text still
 * being typed. Edits from the line edit go to the token model, which splits off finished entries;
 * relayout then places tokens and editor, and textDidChange informs the delegate. Token rectangles
 * are kept in content coordinates, so painting and hit testing apply the scroll offset themselves.
 * The selection is a start and a count over the model's tokens, separate from the line edit's own
 * text selection. After the token list changes, relayout must run before the next paint, because
 * painting looks up one rectangle per token.
 */
#include "foundation/ui/controls/VeskEmailField.h"

#include "foundation/ui/controls/VeskEmailFieldDelegate.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "foundation/ui/windows/ResponderChain.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSignalBlocker>

#include <limits>

namespace {

constexpr int kMargin = 4;
constexpr int kSpacing = 4;
constexpr int kChipPadding = 6;
// With less room than this after the last token, the editor moves to a row of its own.
constexpr int kMinimumEditorWidth = 60;

const QString kPlaceholder = QStringLiteral("name@example.com");

// Sends an action that names no target along the responder chain from the
// focus widget.
bool sendToFirstResponder(const char* slot, QObject* sender)
{
    return ResponderChain::sendAction(slot, sender);
}

} // namespace

VeskEmailField::VeskEmailField(QWidget* parent)
    : QAbstractScrollArea(parent), m_editor(new QLineEdit(viewport()))
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusProxy(m_editor);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    m_editor->setFrame(false);
    // The line edit's default limit of 32767 characters would cut off a long pasted list.
    m_editor->setMaxLength(std::numeric_limits<int>::max());
    m_editor->setPlaceholderText(kPlaceholder);
    // The filter sees keys before the line edit does, which lets token commands take Backspace,
    // Tab and the arrows.
    m_editor->installEventFilter(this);
    applyAppearance();
    // textEdited is not emitted by setText, so editorTextEdited can write the remaining text back
    // without calling itself again.
    connect(m_editor, &QLineEdit::textEdited, this, &VeskEmailField::editorTextEdited);
    connect(m_editor, &QLineEdit::returnPressed, this, &VeskEmailField::commitEditingText);
    relayout();
}

VeskEmailField::~VeskEmailField() = default;

void VeskEmailField::applyAppearance()
{
    // The text field look: font, colour and alignment; the placeholder muted.
    const TextAttributes text = Zovodazarize::textFieldAttributes();
    // A part missing from the style leaves the current font or colour as it is.
    if (text.font)
        setFont(*text.font);
    QPalette colours = palette();
    if (text.foregroundColor)
        colours.setColor(QPalette::Text, *text.foregroundColor);
    if (const auto placeholder = Zovodazarize::placeholderAttributes().foregroundColor)
        colours.setColor(QPalette::PlaceholderText, *placeholder);
    setPalette(colours);
    m_editor->setPalette(colours);
    m_editor->setFont(font());
    m_editor->setAlignment(
        toQtAlignment(text.paragraphStyle ? text.paragraphStyle->alignment : TextAlignment::Left) |
        Qt::AlignVCenter);
}

void VeskEmailField::setControllerDelegate(VeskEmailFieldDelegate* delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject*>(delegate);
    // Tells two kinds of null apart: for a QObject delegate a null m_delegateObject means it was
    // destroyed, for any other it means nothing. A delegate that is not a QObject must therefore
    // be reset here before it goes away.
    m_delegateIsObject = m_delegateObject != nullptr;
}

VeskEmailFieldDelegate* VeskEmailField::controllerDelegate() const
{
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

void VeskEmailField::setNotRemovableTokens(const QStringList& tokens)
{
    m_model.setNotRemovableTokens(tokens);
}

void VeskEmailField::clearText()
{
    // Neither this method nor setEmails calls textDidChange, so changes made by code through them
    // reach no delegate.
    m_model.clear();
    m_editor->clear();
    clearSelection();
    relayout();
}

void VeskEmailField::setEmails(const QStringList& emails)
{
    m_model.setTokens(emails);
    m_model.setEditingText({});
    m_editor->clear();
    clearSelection();
    relayout();
}

QStringList VeskEmailField::getEmails(bool valid) const
{
    return EmailTokenModel::emails(m_model.strings(), valid);
}

bool VeskEmailField::validateEmails()
{
    // The entry still being typed is tested along with the tokens.
    const QStringList failing = getEmails(false);
    if (failing.isEmpty())
        return true;
    if (VeskEmailFieldDelegate* delegate = controllerDelegate())
        delegate->emailValidationFailed(failing);
    return false;
}

VeskEmailField::TokenStyle VeskEmailField::styleForRepresentedObject(const QString& token)
{
    return EmailTokenModel::isValid(token) ? TokenStyle::Rounded : TokenStyle::PlainText;
}

QMenu* VeskEmailField::menuForRepresentedObject(const QString& token)
{
    if (!hasMenuForRepresentedObject(token))
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* remove = menu->addAction(tr("Remove"));
    // The action works on the current selection, not on `token`. contextMenuEvent selects the
    // token and focuses the editor beforehand, so the responder chain starts inside this field.
    connect(remove, &QAction::triggered, menu,
            [remove] { sendToFirstResponder("removeTokenFromRecipients", remove); });
    return menu;
}

void VeskEmailField::insertText(const QString& text)
{
    if (text.isEmpty())
        return;
    replaceSelection();
    {
        // One change for the whole insertion, however many tokens it makes.
        const QSignalBlocker quiet(m_editor);
        m_editor->insert(text);
    }
    // Stands in for the blocked textEdited signal, so splitting and notification happen once.
    editorTextEdited(m_editor->text());
}

void VeskEmailField::selectTokens(qsizetype first, qsizetype count)
{
    // A range that does not fit is dropped, not trimmed: with 3 tokens, first 2 and count 2 end at
    // 4 and clear the selection. Selecting all of an empty field ends up here too.
    if (first < 0 || count <= 0 || first + count > m_model.tokens().size()) {
        clearSelection();
        return;
    }
    m_selectionStart = first;
    m_selectionCount = count;
    viewport()->update();
}

QRect VeskEmailField::tokenRect(qsizetype index) const
{
    if (index < 0 || index >= m_tokenRects.size())
        return {};
    return m_tokenRects.at(index).translated(0, -verticalScrollBar()->value());
}

QSize VeskEmailField::sizeHint() const
{
    // The same row height as in relayout. With a font height of 16 and a frame of 1, the hint is
    // 20 + 8 + 2 = 30 high.
    const int line = fontMetrics().height() + 4;
    return {300, line + 2 * kMargin + 2 * frameWidth()};
}

QSize VeskEmailField::minimumSizeHint() const
{
    return {kMinimumEditorWidth + 2 * kMargin, sizeHint().height()};
}

void VeskEmailField::removeTokenFromRecipients(QObject* sender)
{
    (void)sender;
    if (deleteSelection())
        textDidChange();
}

bool VeskEmailField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor) {
        if (event->type() == QEvent::KeyPress && handleEditorKey(static_cast<QKeyEvent*>(event)))
            return true;
        // Leaving the field finishes the entry, but opening a popup such as the context menu does
        // not, so half-typed text survives it.
        if (event->type() == QEvent::FocusOut &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            commitEditingText();
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// Returns true when the key is used up and false when the line edit should still handle it.
bool VeskEmailField::handleEditorKey(QKeyEvent* event)
{
    const bool hasTokenSelection = m_selectionCount > 0;
    const bool atStart = m_editor->cursorPosition() == 0 && !m_editor->hasSelectedText();
    if (event->matches(QKeySequence::Paste)) {
        // Pasting goes through insertText so that it also replaces selected tokens.
        insertText(QApplication::clipboard()->text());
        return true;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectTokens(0, m_model.tokens().size());
        // The line edit must see the key as well, so that it selects the text being typed along
        // with the tokens.
        return false;
    }
    switch (event->key()) {
    case Qt::Key_Tab:
        // A tab separates like a comma; with nothing typed it moves on as usual.
        if (m_editor->text().isEmpty())
            return false;
        commitEditingText();
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (hasTokenSelection) {
            if (deleteSelection()) {
                // Select-all also took the text being typed.
                if (m_editor->hasSelectedText()) {
                    // With the signal blocked, editorTextEdited does not run, so the model is
                    // updated by hand and the delegate hears of both deletions at once.
                    const QSignalBlocker quiet(m_editor);
                    m_editor->del();
                    m_model.setEditingText(m_editor->text());
                }
                textDidChange();
            }
            // Used up even if the model refuses the removal; otherwise the key would go on to
            // delete typed text.
            return true;
        }
        if (event->key() == Qt::Key_Backspace && atStart && !m_model.tokens().isEmpty()) {
            if (m_model.removeLastTokenBackward()) {
                relayout();
                textDidChange();
            }
            return true;
        }
        return false;
    case Qt::Key_Left:
        if (atStart && !m_model.tokens().isEmpty()) {
            const qsizetype last = m_model.tokens().size();
            // Of tokens 0 to 2, the first Left selects 2 and the next selects 1. With Shift the
            // end stays put, so the second press covers 1 and 2. At token 0 the start stops
            // moving.
            const qsizetype first =
                hasTokenSelection ? std::max<qsizetype>(0, m_selectionStart - 1) : last - 1;
            const qsizetype end = (hasTokenSelection && event->modifiers() & Qt::ShiftModifier)
                                      ? m_selectionStart + m_selectionCount
                                      : first + 1;
            selectTokens(first, end - first);
            return true;
        }
        return false;
    case Qt::Key_Right:
    case Qt::Key_Escape:
        clearSelection();
        return false;
    default:
        break;
    }
    // Typing over selected tokens removes them here, then the line edit inserts the character, and
    // that edit brings the notification. Keys without printable text leave the selection alone.
    if (hasTokenSelection && !event->text().isEmpty() && event->text().at(0).isPrint())
        replaceSelection();
    return false;
}

void VeskEmailField::editorTextEdited(const QString& edited)
{
    clearSelection();
    // The field holds one line: line breaks in pasted text separate like spaces.
    QString text = edited;
    text.replace(u'\n', u' ').replace(u'\r', u' ');
    // Ordinary typing skips this block, because setText would throw the cursor to the end of the
    // text.
    if (m_model.takeTypedText(text) || text != edited) {
        m_editor->setText(m_model.editingText());
        relayout();
        // Must follow relayout, which sets the new maximum. The editor sits on the last row, so
        // this brings it into view.
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
    textDidChange();
}

void VeskEmailField::commitEditingText()
{
    m_model.setEditingText(m_editor->text());
    // These strings already include the typed text, so turning it into a token usually leaves the
    // list equal. The delegate heard of that text while it was typed and is told again only if the
    // list differs.
    const QStringList before = m_model.strings();
    if (!m_model.commitEditingText())
        return;
    m_editor->clear();
    relayout();
    if (m_model.strings() != before)
        textDidChange();
}

bool VeskEmailField::deleteSelection()
{
    if (m_selectionCount <= 0)
        return false;
    // A refused removal keeps the selection. Telling the delegate is left to the caller, which may
    // have more to delete first.
    if (!m_model.removeSelectedTokens(m_selectionStart, m_selectionCount))
        return false;
    clearSelection();
    relayout();
    return true;
}

void VeskEmailField::replaceSelection()
{
    if (m_selectionCount <= 0)
        return;
    // Stays silent, since the insertion that follows reports the change.
    m_model.replaceTokens(m_selectionStart, m_selectionCount);
    clearSelection();
    relayout();
}

void VeskEmailField::clearSelection()
{
    if (m_selectionCount == 0 && m_selectionStart < 0)
        return;
    m_selectionStart = -1;
    m_selectionCount = 0;
    viewport()->update();
}

qsizetype VeskEmailField::tokenAt(const QPoint& viewportPoint) const
{
    // Moves the point into content coordinates. Gaps between tokens, and the editor's area, give
    // -1.
    const QPoint point = viewportPoint + QPoint(0, verticalScrollBar()->value());
    for (qsizetype i = 0; i < m_tokenRects.size(); ++i) {
        if (m_tokenRects.at(i).contains(point))
            return i;
    }
    return -1;
}

void VeskEmailField::relayout()
{
    const QFontMetrics metrics(font());
    const int lineHeight = metrics.height() + 4;
    const int width = std::max(viewport()->width(), kMinimumEditorWidth + 2 * kMargin);
    const int right = width - kMargin;
    int x = kMargin;
    int y = kMargin;
    const QStringList& tokens = m_model.tokens();
    m_tokenRects.resize(tokens.size());
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        // A token wider than a row is capped to the row, and its text is elided when painted.
        const int chipWidth =
            std::min(metrics.horizontalAdvance(tokens.at(i)) + 2 * kChipPadding, right - kMargin);
        // At a width of 200, rows run from 4 to 196. After a chip 112 wide the next starts at 120;
        // another of 112 would end at 232, so it wraps. A chip already at the row's start stays,
        // which avoids an empty row.
        if (x > kMargin && x + chipWidth > right) {
            x = kMargin;
            y += lineHeight + kSpacing;
        }
        m_tokenRects[i] = QRect(x, y, chipWidth, lineHeight);
        x += chipWidth + kSpacing;
    }
    if (x > kMargin && right - x < kMinimumEditorWidth) {
        x = kMargin;
        y += lineHeight + kSpacing;
    }
    m_editor->setPlaceholderText(tokens.isEmpty() ? kPlaceholder : QString());
    m_contentHeight = y + lineHeight + kMargin;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
    // Placed after the range is set, because a smaller range can lower the scroll value used here.
    m_editor->setGeometry(x, y - verticalScrollBar()->value(), right - x, lineHeight);
    viewport()->update();
}

void VeskEmailField::textDidChange()
{
    // The order matters to the delegate: old validation is cleared, failures are reported, then
    // the change is announced. The delegate is looked up each time because a callback may have
    // destroyed it.
    if (VeskEmailFieldDelegate* delegate = controllerDelegate())
        delegate->clearValidation();
    validateEmails();
    if (VeskEmailFieldDelegate* delegate = controllerDelegate())
        delegate->emailFieldDidChange(this);
}

void VeskEmailField::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const int offset = verticalScrollBar()->value();
    // Moved into content coordinates, so tokens outside the exposed area can be skipped.
    const QRect visible = event->rect().translated(0, offset);
    const QPalette& colours = palette();
    const QStringList& tokens = m_model.tokens();
    painter.translate(0, -offset);
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QRect rect = m_tokenRects.at(i);
        if (!rect.intersects(visible))
            continue;
        // With no selection, start -1 and count 0 match no index.
        const bool selected = i >= m_selectionStart && i < m_selectionStart + m_selectionCount;
        const bool rounded = styleForRepresentedObject(tokens.at(i)) == TokenStyle::Rounded;
        if (rounded) {
            QColor fill = colours.color(QPalette::Highlight);
            if (!selected)
                fill.setAlphaF(0.18);
            QPainterPath chip;
            chip.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), rect.height() / 2.0,
                                rect.height() / 2.0);
            painter.fillPath(chip, fill);
        } else if (selected) {
            painter.fillRect(rect, colours.color(QPalette::Highlight));
        }
        painter.setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QRect textRect = rect.adjusted(kChipPadding, 0, -kChipPadding, 0);
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(tokens.at(i), Qt::ElideRight, textRect.width()));
    }
}

void VeskEmailField::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void VeskEmailField::scrollContentsBy(int dx, int dy)
{
    (void)dx;
    (void)dy;
    // The rectangles do not depend on scrolling, but the editor is a real child widget and has to
    // be moved. relayout reads the new scroll value itself, so the deltas are not needed.
    relayout();
}

void VeskEmailField::mousePressEvent(QMouseEvent* event)
{
    m_editor->setFocus(Qt::MouseFocusReason);
    const qsizetype index = tokenAt(event->position().toPoint());
    if (index < 0) {
        clearSelection();
        m_editor->setCursorPosition(m_editor->text().size());
        return;
    }
    if (event->modifiers() & Qt::ShiftModifier && m_selectionCount > 0) {
        // Shift only extends: with token 2 selected, a click on 4 gives 2 to 4, and a click inside
        // the range changes nothing.
        const qsizetype first = std::min(m_selectionStart, index);
        const qsizetype end = std::max(m_selectionStart + m_selectionCount, index + 1);
        selectTokens(first, end - first);
        return;
    }
    // A right click inside the selection keeps it, so the menu acts on all the selected tokens.
    if (event->button() == Qt::RightButton && index >= m_selectionStart &&
        index < m_selectionStart + m_selectionCount)
        return;
    selectTokens(index, 1);
}

void VeskEmailField::contextMenuEvent(QContextMenuEvent* event)
{
    const qsizetype index = tokenAt(event->pos());
    if (index < 0)
        return;
    if (index < m_selectionStart || index >= m_selectionStart + m_selectionCount)
        selectTokens(index, 1);
    m_editor->setFocus(Qt::OtherFocusReason);
    // popup returns at once; the menu deletes itself on closing.
    if (QMenu* menu = menuForRepresentedObject(m_model.tokens().at(index)))
        menu->popup(event->globalPos());
}

void VeskEmailField::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The editor was given a font of its own in applyAppearance, so it is updated explicitly,
        // and the row height and chip widths are measured again.
        m_editor->setFont(font());
        relayout();
    }
}
