/*
 * Keeps a text with one attribute record per UTF-16 unit and turns it into HTML. Text grows only
 * through append, which extends the string and the records together, so an index into one is valid
 * in the other. Pictures sit in a map keyed by the index of their placeholder character. The
 * setters change the records that exist at the time of the call, so text appended later does not
 * take them on. For output, neighbouring units with equal records are joined into runs.
 */
#include "foundation/ui/style/AttributedText.h"

#include <QBuffer>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

AttributedText::AttributedText(const QString& text, const TextAttributes& attributes)
{
    append(text, attributes);
}

AttributedText AttributedText::string(const std::optional<QString>& string, const TextAttributes& attributes)
{
    if (!string)
        return {};
    return AttributedText(*string, attributes);
}

// Centres the picture on the capital letters: cap height 9.5 and image height 16 give -6.5,
// rounded to -7, so the picture starts 3.5 below the baseline.
qreal AttributedText::attachmentOriginY(qreal capHeight, qreal imageHeight)
{
    return std::round(capHeight - imageHeight) / 2; // std::round takes halves away from zero
}

AttributedText AttributedText::stringWithAttachmentFromPart1(const QString& part1,
                                                             const std::optional<QImage>& image,
                                                             const std::optional<QString>& part2,
                                                             const QFont& font)
{
    AttributedText result(part1);
    TextAttachment attachment;
    if (image) {
        const QSizeF size = image->deviceIndependentSize();
        attachment.image = *image;
        attachment.bounds = QRectF(0, attachmentOriginY(QFontMetricsF(font).capHeight(), size.height()),
                                   size.width(), size.height());
    }
    // Appended even without an image, so the placeholder character always stands between the two
    // parts.
    result.appendAttachment(attachment);
    if (part2)
        result.append(*part2);
    // Must follow the appends, or the later characters would stay without the alignment.
    result.setAlignment(TextAlignment::Center);
    return result;
}

// An index outside the text gives default attributes instead of reading past the vector.
TextAttributes AttributedText::attributesAt(qsizetype index) const
{
    if (index < 0 || index >= length())
        return {};
    return m_attributes[size_t(index)];
}

std::optional<TextAttachment> AttributedText::attachmentAt(qsizetype index) const
{
    const auto found = m_attachments.constFind(index);
    if (found == m_attachments.constEnd())
        return std::nullopt;
    return *found;
}

void AttributedText::append(const QString& text, const TextAttributes& attributes)
{
    m_text += text;
    // QString::size counts UTF-16 units, so a character outside the basic plane gets two equal
    // records.
    m_attributes.insert(m_attributes.end(), size_t(text.size()), attributes);
}

void AttributedText::appendAttachment(const TextAttachment& attachment)
{
    // The current length is the index the placeholder is about to take, so the map entry goes in
    // before the append.
    m_attachments.insert(length(), attachment);
    append(QString(QChar(AttachmentCharacter)));
}

// Clamps the range to the text before applying the change. In a text of length 5, {3, 10} touches
// 3 and 4, and {-2, 4} touches 0 and 1. A negative length touches nothing, since the end cannot
// fall below the start.
template <typename Change> void AttributedText::change(Range range, Change&& apply)
{
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length());
    const qsizetype end = std::clamp<qsizetype>(range.location + range.length, start, length());
    for (qsizetype i = start; i < end; ++i)
        apply(m_attributes[size_t(i)]);
}

AttributedText AttributedText::rightAlignment() const
{
    AttributedText copy = *this;
    copy.setAlignment(TextAlignment::Right);
    return copy;
}

void AttributedText::setFont(const QFont& font)
{
    setFont(font, fullRange());
}

void AttributedText::setFont(const QFont& font, Range range)
{
    change(range, [&font](TextAttributes& attributes) { attributes.font = font; });
}

void AttributedText::setColor(const QColor& color)
{
    setColor(color, fullRange());
}

void AttributedText::setColor(const QColor& color, Range range)
{
    change(range, [&color](TextAttributes& attributes) { attributes.foregroundColor = color; });
}

void AttributedText::setAlignment(TextAlignment alignment)
{
    change(fullRange(), [alignment](TextAttributes& attributes) {
        // Starts from the existing style so that its other fields survive; a default one is made
        // where there was none.
        ParagraphStyle style = attributes.paragraphStyle.value_or(ParagraphStyle{});
        style.alignment = alignment;
        attributes.paragraphStyle = style;
    });
}

namespace {

// An empty answer means no paragraph style, and toHtml then leaves out the align attribute.
// Alignments without a case of their own read as left.
QString alignmentName(const TextAttributes& attributes)
{
    if (!attributes.paragraphStyle)
        return {};
    switch (attributes.paragraphStyle->alignment) {
    case TextAlignment::Right:
        return QStringLiteral("right");
    case TextAlignment::Center:
        return QStringLiteral("center");
    case TextAlignment::Justified:
        return QStringLiteral("justify");
    default:
        return QStringLiteral("left");
    }
}

// Only attributes that are set add a declaration. With none the result is empty, and toHtml writes
// the run without a span.
QString spanStyle(const TextAttributes& attributes)
{
    QStringList style;
    if (attributes.font) {
        style << QStringLiteral("font-family:'%1'").arg(attributes.font->family());
        style << QStringLiteral("font-weight:%1").arg(attributes.font->weight());
        // A font sized in pixels reports a point size of -1, so no size is written for it.
        if (attributes.font->pointSizeF() > 0)
            style << QStringLiteral("font-size:%1pt").arg(attributes.font->pointSizeF());
    }
    if (attributes.foregroundColor)
        style << QStringLiteral("color:rgba(%1,%2,%3,%4)")
                     .arg(attributes.foregroundColor->red())
                     .arg(attributes.foregroundColor->green())
                     .arg(attributes.foregroundColor->blue())
                     .arg(attributes.foregroundColor->alphaF());
    if (attributes.underlineStyle && *attributes.underlineStyle != 0)
        style << QStringLiteral("text-decoration:underline");
    return style.join(u';');
}

// Embeds the picture as base64 PNG, so the HTML needs no separate file. Width and height come from
// the bounds, not from the pixel count. An attachment without an image adds nothing.
QString imageHtml(const TextAttachment& attachment)
{
    if (!attachment.image)
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    attachment.image->save(&buffer, "PNG");
    return QStringLiteral("<img src=\"data:image/png;base64,%1\" width=\"%2\" height=\"%3\">")
        .arg(QString::fromLatin1(png.toBase64()))
        .arg(attachment.bounds.width())
        .arg(attachment.bounds.height());
}

} // namespace

QString AttributedText::toHtml() const
{
    // One div wraps the whole text, so the first character's alignment decides for all of it.
    const QString align = isEmpty() ? QString() : alignmentName(m_attributes.front());
    QString html =
        align.isEmpty() ? QStringLiteral("<div>") : QStringLiteral("<div align=\"%1\">").arg(align);
    qsizetype i = 0;
    while (i < length()) {
        if (const auto attachment = attachmentAt(i)) {
            html += imageHtml(*attachment);
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        // A run stops before an attachment even when the attributes match, so the placeholder is
        // replaced by its picture. For "ab", a picture and "c", the output is run 0 to 2, the
        // image at 2, then run 3 to 4.
        while (end < length() && !m_attachments.contains(end) &&
               m_attributes[size_t(end)] == m_attributes[size_t(i)])
            ++end;
        const QString run = m_text.mid(i, end - i).toHtmlEscaped();
        const QString style = spanStyle(m_attributes[size_t(i)]);
        // The two-argument arg fills both places in one pass, so a "%1" inside the text itself is
        // left alone.
        html += style.isEmpty() ? run : QStringLiteral("<span style=\"%1\">%2</span>").arg(style, run);
        i = end;
    }
    return html + QStringLiteral("</div>");
}

// The keys are compared first, so each lookup in the loop below finds a real entry on the other
// side. Images are compared by content, and only once both are known to be present.
bool AttributedText::operator==(const AttributedText& other) const
{
    if (m_text != other.m_text || m_attributes != other.m_attributes ||
        m_attachments.keys() != other.m_attachments.keys())
        return false;
    for (auto it = m_attachments.constBegin(); it != m_attachments.constEnd(); ++it) {
        const TextAttachment& theirs = other.m_attachments.value(it.key());
        if (it->bounds != theirs.bounds || it->image.has_value() != theirs.image.has_value() ||
            (it->image && *it->image != *theirs.image))
            return false;
    }
    return true;
}
