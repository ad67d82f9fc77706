/*
 * Writes the visible entries of a menu or other action holder as one line of titles and
 * rectangles, leaving out separators.
 */
#include "foundation/ui/controls/MenuPlaces.h"

#include <QAction>
#include <QMenu>
#include <QStringList>

QString MenuPlaces::of(const QMenu* menu)
{
    return of(menu, menu->actions(), [menu](QAction* action) { return menu->actionGeometry(action); });
}

QString MenuPlaces::of(const QWidget* holder, const QList<QAction*>& actions,
                       const std::function<QRect(QAction*)>& geometry, const QWidget* window)
{
    QStringList entries;
    for (QAction* action : actions) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        const QRect area = geometry(action);
        // Only the corner needs mapping, as the size stays the same. mapTo requires window to be
        // an ancestor of holder.
        const QPoint at =
            window ? holder->mapTo(window, area.topLeft()) : holder->mapToGlobal(area.topLeft());
        // An entry "Open" at 10,20 that is 80 wide and 22 high gives "Open@10,20,80,22".
        entries << QStringLiteral("%1@%2,%3,%4,%5")
                       .arg(action->text())
                       .arg(at.x())
                       .arg(at.y())
                       .arg(area.width())
                       .arg(area.height());
    }
    return entries.join(QLatin1String("; "));
}
