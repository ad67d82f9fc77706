#pragma once

#include <QImage>
#include <QString>

// The tools of the annotation editor and of drawing on a recording. The raw
// value is what the tool picker keeps and announces, what the canvas turns into
// a graphic, and what the toolbar's analytics events are named after.
enum class AnnotationTool : int
{
    arrow = 0,
    line = 1,
    pen = 2,
    highlighter = 3,
    oval = 4,
    rectangle = 5,
    text = 6,
    crop = 7,
    pixelate = 8,
    spotlightCircle = 9,
    spotlightRectangle = 10,
    emoji = 11,
    colorPicker = 12,
    textSize = 13,
    lineSize = 14,
    separator = 15,
    fadesAfter = 16,
};

// The table of tools: image names, labels and tooltips, and the images bundled
// under those names. Numbers outside 0...16 answer empty texts and images.
class AnnotationTools
{
public:
    static constexpr int count = 17;
    static constexpr int ImageSide = 48;
    static bool isTool(int tool) { return tool >= 0 && tool < count; }

    static QString imageName(int tool);
    static QString labelForAnnotationToolWithTool(int tool);
    // Empty for the tools that have none (text size, line size, separator).
    static QString tooltip(int tool);
    // The bundled image named by the tool's image name, ImageSide pixels on
    // its longer side at a device pixel ratio of 2; null when there is none.
    static QImage imageWithAnnotationTool(int tool);
};
