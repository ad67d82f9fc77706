/*
 * Builds the shared look of an empty list's label, returned without a parent, so the caller must
 * give it one or delete it.
 */
#include "dropsui/collections/EmptyStateLabel.h"

#include "foundation/ui/style/AssetColors.h"
#include "foundation/ui/style/Zovodazarize.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>

QLabel* makeEmptyStateLabel()
{
    auto* label = new QLabel();
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAutoFillBackground(false);
    label->setFrameShape(QFrame::NoFrame);
    QFont font(Zovodazarize::defaultMediumFontName());
    font.setPointSizeF(16);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, AssetColors::colorNamed(QStringLiteral("darkColor")));
    label->setPalette(colours);
    // The effect fades the whole label and leaves the palette colour itself opaque; the label owns
    // it.
    auto* opacity = new QGraphicsOpacityEffect(label);
    opacity->setOpacity(0.6);
    label->setGraphicsEffect(opacity);
    return label;
}
