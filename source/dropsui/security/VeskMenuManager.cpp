/*
 * Builds the expiry menu from the standard options and finds items in it again by tag.
 * setupDropExpirationMenu() passes the options to prepareSetExpirationMenuItem(), which rebuilds
 * the menu and gets each ordinary item from menuItemWithExpirationOption().
 */
#include "dropsui/security/VeskMenuManager.h"

#include <QAction>
#include <QMenu>

VeskMenuManager& VeskMenuManager::sharedManager()
{
    static VeskMenuManager shared;
    return shared;
}

void VeskMenuManager::setupDropExpirationMenu(QMenu* menu, const Target& target, const VSKDropRef& drop)
{
    Q_UNUSED(drop);
    prepareSetExpirationMenuItem(menu, target, VSKDrop::expirationOptions());
}

void VeskMenuManager::prepareSetExpirationMenuItem(QMenu* menu, const Target& target,
                                                   const QList<VeskDropExpirationRef>& options)
{
    // Without this a second setup would append the choices again. It also deletes the menu's own
    // old actions, so item pointers from before a rebuild must not be used.
    menu->clear();
    for (const VeskDropExpirationRef& option : options) {
        if (option->tag() == VeskDropExpiration::Separator) {
            QAction* separator = menu->addSeparator();
            separator->setData(int(VeskDropExpiration::Separator));
            continue;
        }
        menu->addAction(menuItemWithExpirationOption(option, target, menu));
    }
}

QAction* VeskMenuManager::menuItemWithExpirationOption(const VeskDropExpirationRef& option,
                                                       const Target& target, QMenu* menu)
{
    auto* item = new QAction(option->name(), menu);
    item->setData(option->tag());
    // An empty target leaves the item without a handler.
    if (target)
        QObject::connect(item, &QAction::triggered, menu, [item, target] { target(item); });
    return item;
}

QAction* VeskMenuManager::itemWithTag(const QMenu* menu, int tag)
{
    const QList<QAction*> items = menu->actions();
    // Separators are skipped, so asking for the Separator tag gives null.
    for (QAction* item : items)
        if (!item->isSeparator() && item->data().toInt() == tag)
            return item;
    return nullptr;
}
