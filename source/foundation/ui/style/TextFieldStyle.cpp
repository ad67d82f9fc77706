/*
 * Gives labels and line edits their text, look, outline and messages through static calls that
 * keep no state of their own. Text, font, colour and alignment go to the widget itself, with a
 * cast choosing the QLabel or QLineEdit call, while corners and outlines go to the widget's
 * ViewLayer. The message calls build on setText and setLabelAttributes, so each new message
 * replaces both the text and the look of the last one.
 */
#include "foundation/ui/style/TextFieldStyle.h"

#include "foundation/ui/style/AttributedText.h"
#include "foundation/ui/style/RWLegacyMacros.h"
#include "foundation/ui/style/ViewLayer.h"
#include "foundation/ui/style/Zovodazarize.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>

namespace {

constexpr qint64 kBorderColor = 0xDEE5EA;
constexpr qreal kMessageFontSize = 11;
constexpr qreal kErrorBorderWidth = 2;

} // namespace

void TextFieldStyle::setText(QWidget* field, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(field)) {
        // Plain text makes a message containing markup characters appear literally. It also undoes
        // the rich text mode that setStringWithAttributes leaves on a label.
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        edit->setText(text);
    }
}

QString TextFieldStyle::text(const QWidget* field)
{
    // After setStringWithAttributes this is the generated HTML, not the string that was passed in.
    if (const auto* label = qobject_cast<const QLabel*>(field))
        return label->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(field))
        return edit->text();
    return {};
}

void TextFieldStyle::setAlignment(QWidget* field, Qt::Alignment alignment)
{
    // Callers pass only the horizontal part; the vertical centring is added here and masked off
    // again by alignment().
    if (auto* label = qobject_cast<QLabel*>(field))
        label->setAlignment(alignment | Qt::AlignVCenter);
    else if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->setAlignment(alignment | Qt::AlignVCenter);
}

Qt::Alignment TextFieldStyle::alignment(const QWidget* field)
{
    if (const auto* label = qobject_cast<const QLabel*>(field))
        return label->alignment() & Qt::AlignHorizontal_Mask;
    if (const auto* edit = qobject_cast<const QLineEdit*>(field))
        return edit->alignment() & Qt::AlignHorizontal_Mask;
    return {};
}

QColor TextFieldStyle::textColor(const QWidget* field)
{
    if (!field)
        return {};
    // A line edit draws its text with the Text role and a label with WindowText, so the role has
    // to follow the class.
    return field->palette().color(qobject_cast<const QLineEdit*>(field) ? QPalette::Text
                                                                        : QPalette::WindowText);
}

void TextFieldStyle::setStringWithAttributes(QWidget* field, const QString& string,
                                             const TextAttributes& attributes)
{
    if (auto* label = qobject_cast<QLabel*>(field)) {
        // The look travels inside the HTML, so the label's own font, palette and alignment stay as
        // they were.
        label->setTextFormat(Qt::RichText);
        label->setText(AttributedText(string, attributes).toHtml());
    } else if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        edit->setText(string);
        // A line edit has no rich text, so the attributes are applied to the widget as a whole; an
        // underline is not carried over.
        setLabelAttributes(edit, attributes);
    }
}

void TextFieldStyle::setLabelAttributes(QWidget* field, const TextAttributes& attributes)
{
    if (!field)
        return;
    if (attributes.font)
        field->setFont(*attributes.font);
    if (attributes.foregroundColor) {
        QPalette palette = field->palette();
        // Both roles are set, so the same call works for labels and line edits and textColor finds
        // the colour in either.
        palette.setColor(QPalette::WindowText, *attributes.foregroundColor);
        palette.setColor(QPalette::Text, *attributes.foregroundColor);
        field->setPalette(palette);
    }
    // Unlike font and colour, the alignment is set even when its entry is absent: a field centred
    // before goes back to left.
    setAlignment(field, attributes.paragraphStyle ? toQtAlignment(attributes.paragraphStyle->alignment)
                                                  : toQtAlignment(TextAlignment::Left));
}

void TextFieldStyle::setCenterAlignment(QWidget* field)
{
    setAlignment(field, Qt::AlignHCenter);
}

void TextFieldStyle::setCornerRadiusWithBorder(QWidget* field, bool border)
{
    ViewLayer* layer = ViewLayer::of(field);
    if (!layer)
        return;
    layer->setMasksToBounds(true);
    layer->setCornerRadius(Zovodazarize::textFieldCornerRadius());
    layer->setOpaque(true);
    layer->setBorderWidth(border ? 1 : 0);
    // The colour is set even at width 0. It also replaces the red left by setErrorBorder.
    layer->setBorderColor(NSColorFromRGB(kBorderColor));
}

void TextFieldStyle::setErrorBorder(QWidget* field)
{
    if (ViewLayer* layer = ViewLayer::of(field)) {
        layer->setBorderWidth(kErrorBorderWidth);
        layer->setBorderColor(Zovodazarize::redColor());
    }
}

void TextFieldStyle::clearErrorBorder(QWidget* field)
{
    // The outline from setCornerRadiusWithBorder goes too, as there is one width for both; call
    // that method again to bring the grey outline back.
    if (ViewLayer* layer = ViewLayer::of(field))
        layer->setBorderWidth(0);
}

void TextFieldStyle::setErrorMessage(QWidget* field, const QString& text)
{
    if (!field)
        return;
    field->setVisible(true);
    setText(field, text);
    // The attributes come after the text and set the look anew, so a line that last showed
    // information does not keep that look.
    setLabelAttributes(field, Zovodazarize::redColorMediumFontWithSize(kMessageFontSize));
}

void TextFieldStyle::setInfoMessage(QWidget* field, const QString& text)
{
    if (!field)
        return;
    field->setVisible(true);
    setText(field, text);
    setLabelAttributes(field, Zovodazarize::defaultColorMediumFontWithSize(kMessageFontSize));
}

void TextFieldStyle::clearUserMessage(QWidget* field)
{
    if (!field)
        return;
    // Hiding the line also frees its place in a layout by default; the next message call shows it
    // again.
    field->setVisible(false);
    setText(field, QString());
}
