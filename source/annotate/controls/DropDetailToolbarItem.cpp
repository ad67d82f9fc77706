#include "annotate/controls/DropDetailToolbarItem.h"

#include <QWidget>

DropDetailToolbarItem::DropDetailToolbarItem(const QString& itemIdentifier, QObject* parent)
    : QWidgetAction(parent)
{
    setObjectName(itemIdentifier);
}

void DropDetailToolbarItem::setView(QWidget* view)
{
    // A toolbar shows no tooltip of a widget action: the view carries the
    // item's own (an image button says nothing else of what it does).
    if (view && view->toolTip().isEmpty())
        view->setToolTip(toolTip());
    // The action owns its default widget and deletes the one it replaces.
    setDefaultWidget(view);
}
