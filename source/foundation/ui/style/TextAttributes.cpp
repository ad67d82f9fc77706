/*
 * Translates the application's text attributes into Qt's character and block formats. Absent
 * entries stay unset in the result, so merging it into existing text keeps what was there.
 */
#include "foundation/ui/style/TextAttributes.h"

#include <QBrush>

Qt::Alignment toQtAlignment(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::Right:
        return Qt::AlignRight;
    case TextAlignment::Center:
        return Qt::AlignHCenter;
    case TextAlignment::Justified:
        return Qt::AlignJustify;
    case TextAlignment::Left:
        return Qt::AlignLeft;
    case TextAlignment::Natural:
        // Natural is shown as left, and so is a number outside the enum.
        break;
    }
    return Qt::AlignLeft;
}

QTextCharFormat TextAttributes::charFormat() const
{
    QTextCharFormat format;
    if (font)
        format.setFont(*font);
    if (foregroundColor)
        format.setForeground(QBrush(*foregroundColor));
    // A present 0 switches underlining off explicitly, while an absent entry says nothing about
    // it.
    if (underlineStyle)
        format.setFontUnderline(*underlineStyle != 0);
    return format;
}

QTextBlockFormat TextAttributes::blockFormat() const
{
    QTextBlockFormat format;
    if (!paragraphStyle)
        return format;
    format.setAlignment(toQtAlignment(paragraphStyle->alignment));
    // LineDistanceHeight adds the spacing to the line's own height; at 0 the format keeps Qt's
    // default.
    if (paragraphStyle->lineSpacing > 0)
        format.setLineHeight(paragraphStyle->lineSpacing, QTextBlockFormat::LineDistanceHeight);
    return format;
}
