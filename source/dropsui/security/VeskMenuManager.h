#pragma once

#include "drops/VSKDrop.h"
#include "drops/VeskDropExpiration.h"

#include <QList>

#include <functional>

class QAction;
class QMenu;

// Fills the expiry menus: one item per standard choice, tagged with the
// choice's tag (QAction::data), separators tagged 5000.
class VeskMenuManager
{
public:
    using Target = std::function<void(QAction* item)>;

    static VeskMenuManager& sharedManager();

    void setupDropExpirationMenu(QMenu* menu, const Target& target, const VSKDropRef& drop);
    void prepareSetExpirationMenuItem(QMenu* menu, const Target& target,
                                      const QList<VeskDropExpirationRef>& options);
    QAction* menuItemWithExpirationOption(const VeskDropExpirationRef& option, const Target& target,
                                          QMenu* menu);

    // The item of the menu carrying the tag, or null.
    static QAction* itemWithTag(const QMenu* menu, int tag);
};
