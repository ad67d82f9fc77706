/*
 * Builds toolbar actions from a tool number, taking label and image from AnnotationTools.
 */
#include "annotate/controls/AnnotationToolItem.h"

#include "annotate/canvas/AnnotationTool.h"

#include <QPixmap>

AnnotationToolItem::AnnotationToolItem(const QString& itemIdentifier, QObject* parent)
    : QAction(parent), m_itemIdentifier(itemIdentifier)
{
}

AnnotationToolItem* AnnotationToolItem::withTool(int tool, QObject* parent)
{
    const QString label = AnnotationTools::labelForAnnotationToolWithTool(tool);
    // The label doubles as the identifier, so a changed label changes the identifier too.
    auto* item = new AnnotationToolItem(label, parent);
    item->setText(label);
    item->setPaletteLabel(label);
    const QImage image = AnnotationTools::imageWithAnnotationTool(tool);
    // A tool without an image gives an item with text alone.
    if (!image.isNull())
        item->setIcon(QIcon(QPixmap::fromImage(image)));
    return item;
}
