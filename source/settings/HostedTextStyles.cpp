/*
 * Derives the fonts and the dimmed colour from what a widget already has, so the screens follow
 * the application's settings.
 */
#include "settings/HostedTextStyles.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

QFont HostedTextStyles::font(Style style, const QFont& base)
{
    QFont font = base;
    // A font sized in pixels reports a point size of -1, so 10 is used instead. From a base of 10,
    // Title2 gets 17, Title3 14, Headline 11 and Caption 8.5.
    const qreal size = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    switch (style) {
    case Style::Title2:
        font.setPointSizeF(size + 7);
        break;
    case Style::Title3:
        font.setPointSizeF(size + 4);
        break;
    case Style::Headline:
        font.setPointSizeF(size + 1);
        font.setBold(true);
        break;
    case Style::Body:
        break;
    case Style::Caption:
        // The floor keeps small captions legible: a base of 8 would give 6.5 and gets 7.
        font.setPointSizeF(qMax(7.0, size - 1.5));
        break;
    }
    return font;
}

QColor HostedTextStyles::secondaryColor(const QWidget* widget)
{
    QColor color = widget->palette().color(QPalette::WindowText);
    color.setAlphaF(0.6);
    return color;
}

void HostedTextStyles::apply(QWidget* label, Style style, bool secondary, bool bold)
{
    // The steps build on the label's current font, so applying Title2 twice to a 10-point label
    // gives 17 and then 24.
    QFont styled = font(style, label->font());
    if (bold)
        styled.setBold(true);
    label->setFont(styled);
    if (secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, secondaryColor(label));
        label->setPalette(palette);
    }
}

QLabel* HostedTextStyles::makeLabel(const QString& text, QWidget* parent, Style style, bool secondary,
                                    bool bold)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    apply(label, style, secondary, bold);
    return label;
}
