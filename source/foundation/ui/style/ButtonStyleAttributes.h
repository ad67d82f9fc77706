#pragma once

#include <QColor>
#include <QMap>
#include <QString>

// The colours a styled button is drawn with in one state, under three keys.
using ButtonStyleAttributes = QMap<QString, QColor>;

// Colour of the title text.
inline const QString VeskButtonTitleColorPropertyKey = QStringLiteral("VeskButtonTitleColorPropertyKey");
// Fill of the rounded rectangle.
inline const QString VeskButtonBackgroundPropertyKey = QStringLiteral("VeskButtonBackgroundPropertyKey");
// Stroke of its outline.
inline const QString VeskButtonBorderColorPropertyKey = QStringLiteral("VeskButtonBorderColorPropertyKey");
