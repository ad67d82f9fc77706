/*
 * Builds one toolbar item by matching an identifier to a pane through their shared position in two
 * parallel lists, so both lists must keep the same order. Clicks reach the target by slot name,
 * without its type being known here.
 */
#include "foundation/ui/windows/PreferencesToolbarItemFactory.h"

#include "foundation/ui/cells/KivraBottomTitleCell.h"
#include "foundation/ui/controls/VeskButton.h"

#include <QPointer>

PreferencesToolbarItemFactory::Item PreferencesToolbarItemFactory::itemForIdentifier(
    const QString& identifier, const QStringList& itemIdentifiers,
    const QList<PreferencesPaneToolbarInfo>& panes, QObject* target)
{
    Item item{identifier, nullptr};
    const qsizetype index = itemIdentifiers.indexOf(identifier);
    // Covers an unknown identifier (-1) and one beyond the panes: with two panes, the identifier
    // at index 2 gets a bare item.
    if (index < 0 || index >= panes.size())
        return item;
    const PreferencesPaneToolbarInfo& pane = panes.at(index);

    auto* button = new VeskButton();
    button->setCell(std::make_unique<KivraBottomTitleCell>());
    button->setGeometry(QRect());
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    button->setProperty("tag", ItemTag);
    button->setObjectName(identifier);
    button->setFlat(true);
    button->setIcon(pane.toolbarItemImage);
    button->setIconSize(QSize(26, 26));
    button->setAlternateIcon(pane.toolbarItemImageSelected);
    button->setText(pane.toolbarItemLabel);
    button->setCheckable(true);
    button->setFixedHeight(48);
    // The weak pointer lets the button outlive its target; clicks then do nothing.
    QObject::connect(button, &VeskButton::clicked, button, [button, target = QPointer<QObject>(target)] {
        if (target)
            QMetaObject::invokeMethod(target, "toolbarItemDidClick", Q_ARG(QObject*, button));
    });
    item.view = button;
    return item;
}
