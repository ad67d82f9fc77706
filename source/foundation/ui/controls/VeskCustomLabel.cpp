/*
 * Applies letter spacing by wrapping the label's plain text in a styled HTML span.
 */
#include "foundation/ui/controls/VeskCustomLabel.h"

#include <QTextDocumentFragment>

VeskCustomLabel::VeskCustomLabel(QWidget* parent) : VeskCustomLabel(QString(), parent) {}

VeskCustomLabel::VeskCustomLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString VeskCustomLabel::stringValue() const
{
    // Auto-detected text counts as markup only if it looks like it. Reading back plain text also
    // keeps repeated spacing calls from nesting spans.
    if (textFormat() == Qt::RichText || (textFormat() == Qt::AutoText && Qt::mightBeRichText(text())))
        return QTextDocumentFragment::fromHtml(text()).toPlainText();
    return text();
}

void VeskCustomLabel::setCharacterSpacing(qreal spacing)
{
    m_characterSpacing = spacing;
    // The spacing belongs to this text only: other formatting is dropped.
    const QString plain = stringValue();
    // Escaping keeps "a<b" literal, and filling both places in one call leaves a "%1" in the text
    // untouched.
    setText(QStringLiteral("<span style=\"letter-spacing:%1px; white-space:pre\">%2</span>")
                .arg(QString::number(spacing, 'f', 2), plain.toHtmlEscaped()));
}
