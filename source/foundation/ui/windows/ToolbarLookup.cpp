/*
 * Linear search in the toolbar's own action order, testing objectName and data text on one action
 * before the next.
 */
#include "foundation/ui/windows/ToolbarLookup.h"

#include <QAction>
#include <QToolBar>

QAction* ToolbarLookup::toolbarItemWithItemIdentifier(const QToolBar* toolbar, const QString& identifier)
{
    // An empty identifier would otherwise match the first action that has no objectName.
    if (!toolbar || identifier.isEmpty())
        return nullptr;
    for (QAction* action : toolbar->actions()) {
        if (action->objectName() == identifier || action->data().toString() == identifier)
            return action;
    }
    return nullptr;
}
