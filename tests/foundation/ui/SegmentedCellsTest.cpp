/*
 * Draws segmented-control cells onto small canvases and compares single pixels with the colours
 * expected there. One cell picks a picture by segment and selection and draws it in an enlarged
 * frame; the other fills a segment with whichever colour was set and puts text on top. A last test
 * loads the real bundled pictures, which the drawing test replaces with flat colours.
 */
#include "foundation/ui/cells/VeskGIfHdSegmentedCell.h"
#include "foundation/ui/cells/VeskSegmentedCell.h"
#include "foundation/ui/style/VeskButtonStyleHelper.h"
#include "foundation/ui/style/Zovodazarize.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(VeskGIfHdSegmentedCell, SelectedGifShowsOnPictureBesideHdOffInEnlargedGreyFrames)
{
    // One flat colour for each name, so a pixel tells which picture was drawn; a name outside the
    // map comes out black.
    const std::map<QString, QColor> colours{
        {QStringLiteral("webcam_hd_off"), Qt::red},
        {QStringLiteral("webcam_hd_on"), Qt::darkRed},
        {QStringLiteral("webcam_gif_off"), Qt::blue},
        {QStringLiteral("webcam_gif_on"), Qt::green},
    };
    VeskGIfHdSegmentedCell cell;
    cell.setImageSource([&](const QString& name) {
        QImage image(10, 6, QImage::Format_ARGB32_Premultiplied);
        image.fill(colours.count(name) ? colours.at(name) : QColor(Qt::black));
        return image;
    });
    // The second argument is the selected segment: with 1 selected, segment 0 takes its "off"
    // picture and segment 1 its "on" picture.
    EXPECT_EQ(cell.imageNameForSegment(0, 1), QStringLiteral("webcam_hd_off"));
    EXPECT_EQ(cell.imageNameForSegment(1, 1), QStringLiteral("webcam_gif_on"));
    EXPECT_TRUE(cell.imageNameForSegment(2, 1).isEmpty());

    // Two 40 × 20 segments side by side, drawn 10 points down so the grown
    // frames fit: each becomes (x − 1, 3, 42, 35).
    QImage canvas(100, 60, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        cell.drawSegment(painter, 0, QRectF(5, 10, 40, 20), 1);
        cell.drawSegment(painter, 1, QRectF(50, 10, 40, 20), 1);
    }
    // The frame grows by 1 to the left and right, 7 upwards and 8 downwards: 40 + 2 = 42 and 20 +
    // 15 = 35.
    EXPECT_EQ(VeskGIfHdSegmentedCell::drawingFrame(QRectF(5, 10, 40, 20)), QRectF(4, 3, 42, 35));
    const QColor grey = Zovodazarize::controlsGrayColorWithAlpha(1);
    EXPECT_EQ(canvas.pixelColor(4, 3).rgb(), grey.rgb());
    // The last pixel inside the first frame: 4 + 42 − 1 = 45 and 3 + 35 − 1 = 37. Row 38 is
    // already outside.
    EXPECT_EQ(canvas.pixelColor(45, 37).rgb(), grey.rgb());
    EXPECT_EQ(canvas.pixelColor(3, 3).rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(canvas.pixelColor(4, 38).rgb(), QColor(Qt::white).rgb());
    // Pictures centred in the grown frames: (25, 20.5) and (70, 20.5).
    EXPECT_EQ(canvas.pixelColor(25, 20).rgb(), QColor(Qt::red).rgb());
    EXPECT_EQ(canvas.pixelColor(70, 20).rgb(), QColor(Qt::green).rgb());
    // The picture is 6 high around y = 20.5, so it spans 17.5 to 23.5: row 24 shows the frame, row
    // 18 the picture.
    EXPECT_EQ(canvas.pixelColor(25, 24).rgb(), grey.rgb());
    EXPECT_EQ(canvas.pixelColor(25, 18).rgb(), QColor(Qt::red).rgb());
}

TEST(VeskSegmentedCell, FillsSegmentsOnlyWithTheColoursSet)
{
    VeskSegmentedCell cell;
    cell.setStringValue(QStringLiteral("HD"));
    EXPECT_EQ(cell.stringAttributes().foregroundColor, Zovodazarize::whiteMediumLabel().foregroundColor);

    // Segment 1 is always the selected one here, so draw(0) shows an unselected segment and
    // draw(1) a selected one.
    auto draw = [&](int segment) {
        QImage canvas(30, 20, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        cell.drawSegment(painter, segment, QRectF(0, 0, 30, 20), 1);
        painter.end();
        return canvas;
    };
    // Nothing set: the switch draws as it would.
    EXPECT_EQ(draw(0).pixelColor(1, 1).rgb(), QColor(Qt::black).rgb());
    EXPECT_EQ(draw(1).pixelColor(1, 1).rgb(), QColor(Qt::black).rgb());

    cell.setDefaultColor(Qt::gray);
    cell.setSelectedColor(Qt::yellow);
    EXPECT_EQ(draw(0).pixelColor(1, 1).rgb(), QColor(Qt::gray).rgb());
    const QImage selected = draw(1);
    EXPECT_EQ(selected.pixelColor(1, 1).rgb(), QColor(Qt::yellow).rgb());
    // The text is drawn over the fill.
    bool hasText = false;
    // Any pixel that is not the fill colour must come from the text; the search stops at the
    // first.
    for (int y = 0; y < selected.height() && !hasText; ++y)
        for (int x = 0; x < selected.width() && !hasText; ++x)
            hasText = selected.pixelColor(x, y).rgb() != QColor(Qt::yellow).rgb();
    EXPECT_TRUE(hasText);
}

// The bundled pictures: each of the four is there, the "on" ones filled with
// their colour, the "off" ones see-through in the middle.
TEST(VeskGIfHdSegmentedCell, ItsFourPicturesAreBundled)
{
    for (const char* name : {"webcam_hd_off", "webcam_hd_on", "webcam_gif_off", "webcam_gif_on"}) {
        const QImage image = VeskButtonStyleHelper::bundleImageNamed(QString::fromLatin1(name));
        ASSERT_FALSE(image.isNull()) << name;
        const bool on = QByteArray(name).endsWith("_on");
        // Samples near the left edge at half height, where an alpha above 200 has to agree with
        // the name's ending.
        EXPECT_EQ(image.pixelColor(3, image.height() / 2).alpha() > 200, on) << name;
    }
}

} // namespace
