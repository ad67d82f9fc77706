#pragma once

#include "foundation/ui/style/TextAttributes.h"

#include <QFont>
#include <QImage>
#include <QMap>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

// An inline picture in a text: the image (none for an empty attachment) and
// where it sits relative to the baseline (y up from the baseline).
struct TextAttachment
{
    std::optional<QImage> image;
    QRectF bounds;
};

// Text whose characters carry their own attributes (font, colour, paragraph
// style, underline), with inline pictures. An attachment takes one character,
// U+FFFC, in the text. A value: copies are independent.
class AttributedText
{
public:
    static constexpr char16_t AttachmentCharacter = 0xFFFC;

    struct Range
    {
        qsizetype location = 0;
        qsizetype length = 0;
        bool operator==(const Range&) const = default;
    };

    AttributedText() = default;
    explicit AttributedText(const QString& text, const TextAttributes& attributes = {});

    // A new text with the attributes over its whole length; no string gives
    // an empty text (the attributes are dropped).
    static AttributedText string(const std::optional<QString>& string, const TextAttributes& attributes);
    // First text, then an attachment (the image placed by the font's cap
    // height, or empty), then the second text when given, all without
    // attributes; then centre alignment over the whole. The font only places
    // the image.
    static AttributedText stringWithAttachmentFromPart1(const QString& part1,
                                                        const std::optional<QImage>& image,
                                                        const std::optional<QString>& part2,
                                                        const QFont& font);
    // Where that attachment's image sits: (cap height - image height) rounded
    // (halves away from zero), then halved.
    static qreal attachmentOriginY(qreal capHeight, qreal imageHeight);

    QString text() const { return m_text; }
    qsizetype length() const { return m_text.size(); }
    bool isEmpty() const { return m_text.isEmpty(); }
    TextAttributes attributesAt(qsizetype index) const;
    std::optional<TextAttachment> attachmentAt(qsizetype index) const;

    void append(const QString& text, const TextAttributes& attributes = {});
    void appendAttachment(const TextAttachment& attachment);

    // A copy whose whole length is right-aligned.
    AttributedText rightAlignment() const;

    Range fullRange() const { return {0, length()}; }
    void setFont(const QFont& font);
    void setFont(const QFont& font, Range range);
    void setColor(const QColor& color);
    void setColor(const QColor& color, Range range);
    void setAlignment(TextAlignment alignment);

    // For a rich-text label.
    QString toHtml() const;

    bool operator==(const AttributedText&) const;

private:
    template <typename Change> void change(Range range, Change&& apply);

    QString m_text;
    std::vector<TextAttributes> m_attributes; // one per character
    QMap<qsizetype, TextAttachment> m_attachments;
};
