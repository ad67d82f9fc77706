/*
 * Recolours a button's title through its palette and moves it to the application's typeface,
 * keeping the button's own point size.
 */
#include "foundation/ui/style/ButtonTitleColor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QPalette>

void ButtonTitleColor::setTitleColor(QAbstractButton* button, const QColor& color)
{
    if (!button)
        return;
    // pointSizeF is -1 for a font sized in pixels, so 16 points stands in for it.
    const qreal size = button->font().pointSizeF() > 0 ? button->font().pointSizeF() : 16.0;
    QFont font = QApplication::font();
    font.setPointSizeF(size);
    button->setFont(font);
    QPalette palette = button->palette();
    // Setting the Disabled group too keeps the colour when the button is disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::ButtonText, color);
    button->setPalette(palette);
}
