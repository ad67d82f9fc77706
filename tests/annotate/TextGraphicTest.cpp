/*
 * Checks the text graphic: how size steps become font sizes and outline widths, how dragging a
 * handle changes the box or the font, what survives archiving, and which colours end up in the
 * picture. Font size is shared state: setting it, dragging the bottom handle and decoding an
 * archive all write it to the user defaults as well, so the tests compare the graphic and the
 * stored value. Coordinates have y pointing up, so a downward drag is negative.
 */
#include "annotate/graphics/Graphic.h"
#include "annotate/graphics/Text.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

class TextGraphicTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        Graphic::registerDefaults();
        // The archiving test decodes through the general Graphic::fromArchive, so the class is
        // registered before each test.
        Text::registerArchiveClass();
    }
    // A text whose box is fitted to its contents, its top-left corner at (100, 200).
    static std::unique_ptr<Text> textAt(const QString& contents)
    {
        auto text = Graphic::createAtPoint<Text>(QPointF(100, 200), nullptr);
        // The contents come first, because the fit measures them.
        text->setContents(contents);
        text->setSizeToMatchContents();
        return text;
    }
};

TEST_F(TextGraphicTest, SizeStepsFontSizesAndOutlineWidths)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Steps are cut to whole numbers, so 1.6 counts as 1 and gives 28. Steps outside 0 to 2 take
    // the nearest end, and NaN gives the middle size.
    const struct
    {
        double step, points;
    } steps[] = {{0, 20}, {1, 28}, {2, 43}, {1.6, 28}, {3, 43}, {-1, 20}, {nan, 28}};
    for (const auto& entry : steps)
        EXPECT_EQ(Text::fontSizeForSize(entry.step), entry.points) << entry.step;

    Text text;
    // Small numbers are read as steps and larger ones as points: 3 gives the largest step, 43,
    // while 5 is taken as points and raised to the minimum of 10.
    const struct
    {
        double asked, stored;
    } sizes[] = {{1, 28}, {5, 10}, {12, 12}, {3, 43}, {-1, 20}, {0, 20}};
    for (const auto& entry : sizes) {
        text.setFontSize(entry.asked);
        EXPECT_EQ(text.fontSize(), entry.stored) << entry.asked;
        EXPECT_EQ(UserDefaults::standard().doubleForKey(Graphic::fontSizeKey), entry.stored) << entry.asked;
    }

    // The outline is a percentage of the font size, made from a width of 5, 7 or 10 points for
    // steps 0, 1 and 2. Step 1 at 28 points gives 7 / 28 = 25%; step 3 uses the width of step 2.
    const struct
    {
        double fontSize, step, percent;
    } outlines[] = {
        {28, 1, 25.0}, {20, 0, 25.0}, {43, 2, 1000.0 / 43}, {28, 3, 100.0 / 28 * 10}, {12, 0, 500.0 / 12}};
    for (const auto& entry : outlines) {
        text.setFontSize(entry.fontSize);
        text.setSize(entry.step);
        EXPECT_NEAR(text.outlineSize(), entry.percent, 1e-9) << entry.fontSize << " " << entry.step;
    }
}

TEST_F(TextGraphicTest, HandlesReshapeTheBoxAndTheFont)
{
    Text box;
    GraphicHandles handles;
    // Handles 0, 1 and 2 are the middles of the left, right and bottom edges; 3 to 6 are the
    // corners. The box spans 10 to 50 across and 10 to 40 upwards.
    handles[0] = QPointF(10, 25);
    handles[1] = QPointF(50, 25);
    handles[2] = QPointF(30, 10);
    handles[3] = QPointF(10, 10);
    handles[4] = QPointF(50, 10);
    handles[5] = QPointF(50, 40);
    handles[6] = QPointF(10, 40);
    box.setHandles(handles);
    // The height of 30 gains 24 points above and below, from -14 to 64, and the left edge moves
    // out by 7, from 10 to 3.
    EXPECT_EQ(box.drawingBounds(), QRectF(3, -14, 100, 78)) << "narrow boxes draw 100 points wide";
    EXPECT_EQ(box.handleUnderPoint(QPointF(50, 25)), 1);
    EXPECT_EQ(box.handleUnderPoint(QPointF(10, 10)), -1) << "corner handles are hidden";

    auto text = textAt(QStringLiteral("two\nlines"));
    EXPECT_EQ(text->numberOfLines(), 2);
    text->setFontSize(28);
    // The bottom handle dragged 10 points down grows each of the 2 lines by 5.
    EXPECT_EQ(text->resizeByMovingHandle(2, QPointF(0, -10), {}), 2);
    EXPECT_EQ(text->fontSize(), 33);
    EXPECT_EQ(UserDefaults::standard().doubleForKey(Graphic::fontSizeKey), 33);

    // The right handle dragged past the left edge continues as the left one
    // and wraps the text at the new width.
    const double left = text->bounds().left();
    // For a box 80 wide the drag is -110, which puts the right edge 30 points left of the old left
    // edge. The edges swap, so handle 0 is returned, the width is 30 and the old left edge is now
    // the right one.
    EXPECT_EQ(text->resizeByMovingHandle(1, QPointF(-text->bounds().width() - 30, 0), {}), 0);
    EXPECT_TRUE(text->hasUserSpecifiedWidth());
    EXPECT_EQ(text->textContainerWidth().value_or(-1), 30);
    EXPECT_EQ(text->bounds().right(), left);
}

TEST_F(TextGraphicTest, ArchivedTextComesBackWithItsSettingsButNotUnderlined)
{
    auto text = textAt(QStringLiteral("Keep me"));
    text->setFontAlignment(2);
    text->setIsUnderlined(true);
    text->setIsItalic(true);
    text->setHasOutline(false);
    text->setTextContainerWidth(180);
    text->setFontSize(43);
    // Puts a different value in the defaults after setFontSize stored 43, so that the 43 found at
    // the end can only come from decoding.
    UserDefaults::standard().setDouble(Graphic::fontSizeKey, 20);

    const auto copy = Graphic::fromArchive(text->archivedData());
    const auto* decoded = dynamic_cast<const Text*>(copy.get());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->contents(), QStringLiteral("Keep me"));
    EXPECT_EQ(decoded->fontAlignment(), 2);
    EXPECT_TRUE(decoded->isItalic());
    EXPECT_FALSE(decoded->isUnderlined());
    EXPECT_FALSE(decoded->hasOutline());
    EXPECT_EQ(decoded->fontSize(), 43);
    EXPECT_EQ(decoded->textContainerWidth().value_or(-1), 180);
    EXPECT_EQ(decoded->handles(), text->handles());
    EXPECT_EQ(UserDefaults::standard().doubleForKey(Graphic::fontSizeKey), 43)
        << "decoding sets the next size";
}

TEST_F(TextGraphicTest, OutlineAndShadowFollowTheColour)
{
    // White text with an outline: black outline, no shadow beneath.
    auto text = textAt(QStringLiteral("MMMM"));
    text->setColor(Qt::white);
    text->setHasOutline(true);
    text->setFontSize(43);
    text->setSize(2);
    // Fitted again, since the box from textAt was measured before the font size and outline were
    // set.
    text->setSizeToMatchContents();
    QImage canvas(400, 400, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        // Turns the image's downward y into the upward y of the graphics: the corner at y 200
        // lands on row 400 - 200 = 200.
        painter.translate(0, 400);
        painter.scale(1, -1);
        text->drawContents(painter, nullptr, false, false);
    }
    int white = 0;
    int black = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) {
            const QColor c = canvas.pixelColor(x, y);
            // Only fully opaque pixels count, which leaves out the blended edges of the glyphs;
            // the margins of 250 and 5 allow for small rounding in the colours.
            if (c.alpha() == 255 && c.lightness() > 250)
                ++white;
            else if (c.alpha() == 255 && c.lightness() < 5)
                ++black;
        }
    EXPECT_GT(white, 100);
    EXPECT_GT(black, 100);
}
