#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

// The one description of the editor windows' menus ("Edit", "File", "Item",
// "Tools", "More", "Version History"); every editor window builds its own menu
// bar from it and wires the items to its controller. An item's action is the
// controller's (or, in "Item", the viewer's) operation name; a tool item's tag
// is the tool's segment index.
class AnnotateMenuModel
{
public:
    struct Item
    {
        QString title;          // empty for a separator
        QString action;         // "undo", "copy", "toolSelectedFromMenu"...
        int tag = 0;
        QKeySequence shortcut;
    };
    struct Menu
    {
        QString title;
        QList<Item> items;
    };

    static const AnnotateMenuModel& shared();

    const QList<Menu>& menus() const { return m_menus; }
    const Menu* menu(const QString& title) const;

private:
    AnnotateMenuModel();
    QList<Menu> m_menus;
};
