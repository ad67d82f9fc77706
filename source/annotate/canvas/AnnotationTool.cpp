#include "annotate/canvas/AnnotationTool.h"

#include "foundation/ui/images/VectorPictures.h"

namespace {

struct ToolEntry
{
    const char* imageName;
    const char* label;
    const char* tooltip;
};

constexpr ToolEntry entries[AnnotationTools::count] = {
    {"Toolbar Arrow", "Arrow Tool (A)", "Arrow Tool (A)"},
    {"Toolbar Line", "Line Tool (L)", "Line Tool (L)"},
    {"Toolbar Pen", "Pen Tool (P)", "Pen Tool (P)"},
    {"Toolbar Highlighter", "Highlighter Tool (H)", "Highlighter Tool (H)"},
    {"Toolbar Oval", "Oval Tool (O)", "Oval Tool (O)"},
    {"Toolbar Rectangle", "Rectangle Tool (R)", "Rectangle Tool (R)"},
    {"Toolbar Text", "Text Tool (T)", "Text Tool (T)"},
    {"Toolbar Crop", "Crop Tool (C)", "Crop Tool (C)"},
    {"Toolbar Pixelate", "Pixelate Tool (B)", "Pixelate Tool (B)"},
    {"Toolbar Oval Overlay", "Spotlight Circle Tool (I)", "Spotlight Circle Tool (I)"},
    {"Toolbar Rectangle Overlay", "Spotlight Rectangle Tool (U)", "Spotlight Rectangle Tool (U)"},
    {"Toolbar Emoji", "Insert Emoji", "Insert Emoji"},
    {"Toolbar Color Picker", "", "Stroke Color"},
    {"Toolbar Text Size", "Text Size", ""},
    {"Toolbar Line Size", "Line Size", ""},
    {"small_separator", "separator", ""},
    {"Fades After", "Fades After", "Fades After"},
};

} // namespace

QString AnnotationTools::imageName(int tool)
{
    return isTool(tool) ? QString::fromLatin1(entries[tool].imageName) : QString();
}

QString AnnotationTools::labelForAnnotationToolWithTool(int tool)
{
    return isTool(tool) ? QString::fromLatin1(entries[tool].label) : QString();
}

QString AnnotationTools::tooltip(int tool)
{
    return isTool(tool) ? QString::fromLatin1(entries[tool].tooltip) : QString();
}

QImage AnnotationTools::imageWithAnnotationTool(int tool)
{
    if (!isTool(tool))
        return {};
    // Drawn from the SVG at half its pixels for a 2x screen: nothing of it
    // stays once the toolbar that shows it goes (an icon's rendering would
    // stay in the process-wide pixmap cache, and a copy kept here would stay
    // for good).
    return VectorPictures::image(QStringLiteral(":/annotate/tools/%1.svg").arg(imageName(tool)),
                                 QSize(ImageSide, ImageSide) / 2, 2.0);
}
