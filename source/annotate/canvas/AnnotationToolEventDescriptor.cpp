/*
 * Builds event names from image names, so renaming an image renames its event: tool 7, "Toolbar
 * Crop", gives "toolbar_crop_selected".
 */
#include "annotate/canvas/AnnotationToolEventDescriptor.h"

#include "annotate/canvas/AnnotationTool.h"

QString AnnotationToolEventDescriptor::getEventNameFor(int tool)
{
    if (!AnnotationTools::isTool(tool))
        return {};
    QString name = AnnotationTools::imageName(tool);
    name.replace(' ', '_');
    name += QStringLiteral("_selected");
    return name.toLower();
}
