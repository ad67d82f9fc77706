#pragma once

#include <QColor>
#include <QFont>

class QLabel;
class QString;
class QWidget;

// The text styles and colours of the permission and onboarding screens, on
// top of the application's font and palette: larger bold titles, a smaller
// caption, and a dimmed secondary colour for explanations.
class HostedTextStyles
{
public:
    enum class Style
    {
        Title2,
        Title3,
        Headline,
        Body,
        Caption
    };
    static QFont font(Style style, const QFont& base);
    static QColor secondaryColor(const QWidget* widget);
    // Gives the label's text the style, and the secondary colour when asked.
    static void apply(QWidget* label, Style style, bool secondary = false, bool bold = false);
    // A centred, word-wrapped label of the text in the style.
    static QLabel* makeLabel(const QString& text, QWidget* parent, Style style, bool secondary = false,
                             bool bold = false);
};
