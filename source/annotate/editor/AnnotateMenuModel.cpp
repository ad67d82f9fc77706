/*
 * Builds the menu descriptions once, in the private constructor, and shares them read-only from
 * then on. Entries are plain data: the action names and tags are what a window controller connects
 * to its own operations. The link and drop actions are written once and used in both "Item" and
 * "More", so a change to either list shows in both menus.
 */
#include "annotate/editor/AnnotateMenuModel.h"

#include "annotate/canvas/AnnotationTool.h"

namespace {

// The braces follow the field order of Item, where the tag comes before the shortcut, while the
// parameters have them the other way round.
AnnotateMenuModel::Item item(const QString& title, const QString& action, const QKeySequence& shortcut = {},
                             int tag = 0)
{
    return {title, action, tag, shortcut};
}

AnnotateMenuModel::Item separator()
{
    // An empty title is the separator's only sign, so a real entry must have one.
    return {};
}

} // namespace

AnnotateMenuModel::AnnotateMenuModel()
{
    m_menus.append({QStringLiteral("File"),
                    {item(QStringLiteral("Save"), QStringLiteral("save"), QKeySequence::Save), separator(),
                     item(QStringLiteral("Close"), QStringLiteral("performClose"), QKeySequence::Close)}});
    m_menus.append({QStringLiteral("Edit"),
                    {item(QStringLiteral("Undo"), QStringLiteral("undo"), QKeySequence::Undo),
                     item(QStringLiteral("Redo"), QStringLiteral("redo"), QKeySequence::Redo), separator(),
                     item(QStringLiteral("Cut"), QStringLiteral("cut"), QKeySequence::Cut),
                     item(QStringLiteral("Copy"), QStringLiteral("copy"), QKeySequence::Copy),
                     item(QStringLiteral("Paste"), QStringLiteral("paste"), QKeySequence::Paste)}});
    // The drop's actions; the viewer answers all but "Save" and "Copy Link".
    const QList<Item> linkActions{
        item(QStringLiteral("Copy Link"), QStringLiteral("copyLink")),
        item(QStringLiteral("Copy Direct Link"), QStringLiteral("copyDirectLink")),
        item(QStringLiteral("Copy Download Link"), QStringLiteral("copyDownloadLink")),
        item(QStringLiteral("Copy Content"), QStringLiteral("copyContent")),
        item(QStringLiteral("Copy Embed Code"), QStringLiteral("copyEmbedCode"))};
    const QList<Item> dropActions{
        item(QStringLiteral("View in Browser"), QStringLiteral("viewInBrowser")),
        item(QStringLiteral("Download"), QStringLiteral("downloadFile"), QKeySequence(Qt::CTRL | Qt::Key_D)),
        item(QStringLiteral("Share…"), QStringLiteral("shareDrop"))};
    // This "Save" has no shortcut: the one under "File" carries the key for the same action.
    m_menus.append(
        {QStringLiteral("Item"), QList<Item>{item(QStringLiteral("Save"), QStringLiteral("save"))} +
                                     linkActions + QList<Item>{separator()} + dropActions});

    Menu tools{QStringLiteral("Tools"), {}};
    // One item per tool of the picker's row, tagged with its segment index.
    for (int tool = 0; tool <= static_cast<int>(AnnotationTool::spotlightRectangle); ++tool) {
        // Crop is left out of the run and added behind a separator below, still with its own enum
        // value as tag, so its place in the menu does not change what it selects.
        if (tool == static_cast<int>(AnnotationTool::crop))
            continue;
        tools.items.append(item(AnnotationTools::labelForAnnotationToolWithTool(tool),
                                QStringLiteral("toolSelectedFromMenu"), {}, tool));
    }
    tools.items.append(separator());
    tools.items.append(item(QStringLiteral("Crop"), QStringLiteral("toolSelectedFromMenu"), {},
                            static_cast<int>(AnnotationTool::crop)));
    m_menus.append(tools);

    // The toolbar's "More": the same actions without their shortcuts.
    QList<Item> more = dropActions;
    more.append(separator());
    more.append(linkActions);
    for (Item& entry : more)
        entry.shortcut = {};
    m_menus.append({QStringLiteral("More"), more});
    // Starts empty; its entries depend on the drop and cannot be described here.
    m_menus.append({QStringLiteral("Version History"), {}});
}

const AnnotateMenuModel& AnnotateMenuModel::shared()
{
    // Built at the first call; the language makes this initialisation happen once even with
    // several threads.
    static const AnnotateMenuModel model;
    return model;
}

const AnnotateMenuModel::Menu* AnnotateMenuModel::menu(const QString& title) const
{
    // Titles must match exactly, case included. The pointer stays valid because the list is not
    // changed after construction; an unknown title gives null.
    for (const Menu& menu : m_menus) {
        if (menu.title == title)
            return &menu;
    }
    return nullptr;
}
