/*
 * Draws a toolbar pop-up cell onto small in-memory images and checks single pixels, so no window
 * or screen is needed. The first test covers when the item image is painted in the button text
 * colour instead of its own, and where it is placed. The second covers the arrow, which is drawn
 * only while the cell is pressed.
 */
#include "foundation/ui/cells/ToolbarPopUpButtonCell.h"

#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

namespace {

// A red square of that size at a device pixel ratio of 1.
QImage square(int side, QColor color = Qt::red)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

} // namespace

TEST(ToolbarPopUpButtonCellTest, TheItemImageIsATemplateWhenOnOrOutsideTheActiveWindow)
{
    // Only an off cell in an active window keeps the image's own colours: blue on the canvas means
    // template, red means the original.
    const struct
    {
        int state;
        bool active;
        bool templated;
    } cases[] = {{0, true, false}, {1, true, true}, {0, false, true}, {1, false, true}};
    QPalette palette;
    palette.setColor(QPalette::ButtonText, Qt::blue);
    for (const auto& entry : cases) {
        ToolbarPopUpButtonCell cell;
        cell.setState(entry.state);
        EXPECT_EQ(cell.drawsTemplate(entry.active), entry.templated) << entry.state << entry.active;

        QImage canvas(40, 30, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        {
            QPainter painter(&canvas);
            cell.draw(painter, QRect(0, 0, 40, 30), square(10), palette, false, true, entry.active);
        }
        // Centred and one point to the left: (14, 10) to (23, 19).
        const QPoint origin = ToolbarPopUpButtonCell::imageOrigin(QRect(0, 0, 40, 30), QSize(10, 10));
        // (40 - 10) / 2 - 1 is 14 across and (30 - 10) / 2 is 10 down. The white pixels checked at
        // 13 and 24 lie just outside the image on either side.
        EXPECT_EQ(origin, QPoint(14, 10));
        EXPECT_EQ(canvas.pixelColor(18, 15), entry.templated ? QColor(Qt::blue) : QColor(Qt::red))
            << entry.state << entry.active;
        EXPECT_EQ(canvas.pixelColor(24, 15), QColor(Qt::white));
        EXPECT_EQ(canvas.pixelColor(13, 15), QColor(Qt::white));
    }
}

TEST(ToolbarPopUpButtonCellTest, TheArrowShowsInTheFarCornerOnlyWhilePressed)
{
    ToolbarPopUpButtonCell cell;
    cell.setArrowImage(square(6, Qt::green));
    const QRect frame(0, 0, 40, 30);
    // The 6-pixel arrow ends flush with the frame: 40 - 6 is 34 and 30 - 6 is 24.
    EXPECT_EQ(cell.arrowOrigin(frame), QPoint(34, 24));
    QPalette palette;
    for (const bool pressed : {false, true}) {
        QImage canvas(40, 30, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        {
            QPainter painter(&canvas);
            // The item image is null, so the arrow is the only thing that can colour the canvas.
            cell.draw(painter, frame, QImage(), palette, pressed, true, true);
        }
        EXPECT_EQ(canvas.pixelColor(37, 27), pressed ? QColor(Qt::green) : QColor(Qt::white)) << pressed;
    }
}
