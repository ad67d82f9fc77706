#pragma once

#include <QColor>
#include <QFont>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <optional>

// Paragraph alignments by their stored numbers: left 0, right 1, centre 2.
enum class TextAlignment
{
    Left = 0,
    Right = 1,
    Center = 2,
    Justified = 3,
    Natural = 4
};

Qt::Alignment toQtAlignment(TextAlignment alignment);

struct ParagraphStyle
{
    TextAlignment alignment = TextAlignment::Natural;
    qreal lineSpacing = 0;
    // 0: no limit.
    qreal maximumLineHeight = 0;

    bool operator==(const ParagraphStyle&) const = default;
};

// How a run of text looks: font, colour, paragraph style and underline. An
// entry that is absent leaves that part to whoever shows the text.
struct TextAttributes
{
    static constexpr int UnderlineStyleSingle = 1;

    std::optional<QFont> font;
    std::optional<QColor> foregroundColor;
    std::optional<ParagraphStyle> paragraphStyle;
    std::optional<int> underlineStyle;

    // The character part (font, colour, underline) and the paragraph part.
    QTextCharFormat charFormat() const;
    QTextBlockFormat blockFormat() const;

    bool operator==(const TextAttributes&) const = default;
};
