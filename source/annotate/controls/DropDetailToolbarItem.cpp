#include "annotate/controls/DropDetailToolbarItem.h"

DropDetailToolbarItem::DropDetailToolbarItem(const QString& itemIdentifier, QObject* parent)
    : QWidgetAction(parent)
{
    setObjectName(itemIdentifier);
}

void DropDetailToolbarItem::setView(QWidget* view)
{
    // The action owns its default widget and deletes the one it replaces.
    setDefaultWidget(view);
}
