/*
 * Checks attributed text from construction to ranged changes and inline images. Each test builds a
 * text and reads the result back by character position. The range setters change the text in
 * place, while rightAlignment returns a changed copy, so both the source and the result are
 * inspected. Image placement is checked first as bare arithmetic and then through the bounds of a
 * built attachment, which reuse that arithmetic for the expected value.
 */
#include "foundation/ui/style/AttributedText.h"
#include "foundation/ui/style/Zovodazarize.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

TEST(AttributedText, FromAStringOrNone)
{
    const TextAttributes attributes = Zovodazarize::redColorMediumFontWithSize(11);
    const AttributedText text = AttributedText::string(QStringLiteral("Hi"), attributes);
    EXPECT_EQ(text.text(), "Hi");
    EXPECT_EQ(text.attributesAt(0), attributes);
    EXPECT_EQ(text.attributesAt(1), attributes);

    const AttributedText none = AttributedText::string(std::nullopt, attributes);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none, AttributedText());
}

TEST(AttributedText, RightAlignmentIsACopyAndRangesStayInside)
{
    AttributedText text(QStringLiteral("abcdef"), Zovodazarize::infoLabelAttributes());
    const AttributedText right = text.rightAlignment();
    for (qsizetype i = 0; i < right.length(); ++i)
        EXPECT_EQ(right.attributesAt(i).paragraphStyle->alignment, TextAlignment::Right);
    EXPECT_FALSE(text.attributesAt(0).paragraphStyle.has_value()); // the original keeps its attributes
    EXPECT_EQ(right.attributesAt(0).font, text.attributesAt(0).font);

    EXPECT_EQ(text.fullRange(), (AttributedText::Range{0, 6}));
    // A range is a start and a length, so {4, 10} names positions 4 to 13 and only 4 and 5 exist
    // in six characters.
    text.setColor(Qt::red, {4, 10}); // runs past the end: up to the end only
    // The part before the start is cut off, not shifted: {-3, 4} covers -3 to 0, so only position
    // 0 gets 20 points and position 1 keeps 13.
    text.setFont(QFont(QStringLiteral("Roboto"), 20), {-3, 4});
    EXPECT_EQ(text.attributesAt(3).foregroundColor, Zovodazarize::textColor());
    EXPECT_EQ(text.attributesAt(4).foregroundColor, QColor(Qt::red));
    EXPECT_EQ(text.attributesAt(5).foregroundColor, QColor(Qt::red));
    EXPECT_EQ(text.attributesAt(0).font->pointSize(), 20);
    EXPECT_EQ(text.attributesAt(1).font->pointSize(), 13);
    text.setAlignment(TextAlignment::Center);
    EXPECT_EQ(text.attributesAt(5).paragraphStyle->alignment, TextAlignment::Center);
}

TEST(AttributedText, AttachmentPlacedByTheCapHeight)
{
    // (9.5 - 16) = -6.5, rounded away from zero to -7, halved.
    EXPECT_DOUBLE_EQ(AttributedText::attachmentOriginY(9.5, 16), -3.5);
    EXPECT_DOUBLE_EQ(AttributedText::attachmentOriginY(10.5, 4), 3.5);
    EXPECT_DOUBLE_EQ(AttributedText::attachmentOriginY(9.6, 16), -3.0);

    const QFont font = Zovodazarize::titleLabelAttributes().font.value();
    QImage image(12, 16, QImage::Format_ARGB32);
    image.fill(Qt::green);
    const AttributedText text = AttributedText::stringWithAttachmentFromPart1(QStringLiteral("Press "), image,
                                                                              QStringLiteral(" now"), font);
    EXPECT_EQ(text.text(), QStringLiteral("Press \uFFFC now"));
    // "Press " takes positions 0 to 5, so the U+FFFC character that carries the image is at 6.
    const auto attachment = text.attachmentAt(6);
    ASSERT_TRUE(attachment.has_value());
    ASSERT_TRUE(attachment->image.has_value());
    EXPECT_EQ(attachment->bounds,
              QRectF(0, AttributedText::attachmentOriginY(QFontMetricsF(font).capHeight(), 16), 12, 16));
    for (qsizetype i = 0; i < text.length(); ++i) {
        const TextAttributes attributes = text.attributesAt(i);
        EXPECT_FALSE(attributes.font.has_value()) << "the font only places the image";
        ASSERT_TRUE(attributes.paragraphStyle.has_value());
        EXPECT_EQ(attributes.paragraphStyle->alignment, TextAlignment::Center);
    }

    // Without an image or a second part the placeholder character is still added, and its
    // attachment exists but holds no image.
    const AttributedText bare =
        AttributedText::stringWithAttachmentFromPart1(QStringLiteral("Go"), std::nullopt, std::nullopt, font);
    EXPECT_EQ(bare.text(), QStringLiteral("Go\uFFFC"));
    ASSERT_TRUE(bare.attachmentAt(2).has_value());
    EXPECT_FALSE(bare.attachmentAt(2)->image.has_value());
    EXPECT_TRUE(bare.toHtml().contains("align=\"center\""));
}

} // namespace
