#pragma once

#include <QString>

class QAction;
class QToolBar;

// Finds a toolbar's item by its identifier: the action's objectName, or else
// its data as text.
class ToolbarLookup
{
public:
    // The first action with that identifier, null when there is none.
    static QAction* toolbarItemWithItemIdentifier(const QToolBar* toolbar, const QString& identifier);
};
