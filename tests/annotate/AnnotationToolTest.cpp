/*
 * Checks the lookups that turn a tool's number into its event name, label, tooltip and bundled
 * image, and the toolbar item made for one tool. The numbers are written out as literals, so a
 * change in the numbering shows up here. Numbers outside the range must give an empty name or a
 * null image.
 */
#include "annotate/canvas/AnnotationTool.h"
#include "annotate/canvas/AnnotationToolEventDescriptor.h"
#include "annotate/controls/AnnotationToolItem.h"

#include <gtest/gtest.h>

TEST(AnnotationToolTest, EventNamesComeFromImageNames)
{
    const struct
    {
        int tool;
        const char* name;
    } cases[] = {
        {0, "toolbar_arrow_selected"},
        {9, "toolbar_oval_overlay_selected"},
        {10, "toolbar_rectangle_overlay_selected"},
        {12, "toolbar_color_picker_selected"},
        {15, "small_separator_selected"},
        {16, "fades_after_selected"},
        {-1, ""},
        {17, ""},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(AnnotationToolEventDescriptor::getEventNameFor(entry.tool), QString::fromLatin1(entry.name))
            << entry.tool;
}

TEST(AnnotationToolTest, LabelsTooltipsAndBundledImages)
{
    // Label, tooltip and image name are separate texts: 12 has a tooltip but no label, and 15 is
    // labelled "separator" while its image is "small_separator". None can be derived from another.
    EXPECT_EQ(AnnotationTools::labelForAnnotationToolWithTool(12), QString());
    EXPECT_EQ(AnnotationTools::tooltip(12), QStringLiteral("Stroke Color"));
    EXPECT_EQ(AnnotationTools::labelForAnnotationToolWithTool(15), QStringLiteral("separator"));
    EXPECT_EQ(AnnotationTools::imageName(15), QStringLiteral("small_separator"));
    EXPECT_EQ(AnnotationTools::tooltip(13), QString());
    for (int tool = 0; tool < AnnotationTools::count; ++tool) {
        // Drawn for a 2x screen, its longer side the toolbar's image side.
        const QImage image = AnnotationTools::imageWithAnnotationTool(tool);
        ASSERT_FALSE(image.isNull()) << tool;
        EXPECT_EQ(std::max(image.width(), image.height()), AnnotationTools::ImageSide) << tool;
        EXPECT_EQ(image.devicePixelRatio(), 2.0) << tool;
        // One pixel with any alpha is enough, and testing the flag in both loops ends the scan
        // there. A fully transparent image would pass the size checks above.
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn) << tool;
    }
    EXPECT_TRUE(AnnotationTools::imageWithAnnotationTool(17).isNull());

    QObject owner;
    AnnotationToolItem* item = AnnotationToolItem::withTool(int(AnnotationTool::spotlightCircle), &owner);
    EXPECT_EQ(item->itemIdentifier(), QStringLiteral("Spotlight Circle Tool (I)"));
    EXPECT_EQ(item->text(), item->paletteLabel());
    EXPECT_FALSE(item->icon().isNull());
}
