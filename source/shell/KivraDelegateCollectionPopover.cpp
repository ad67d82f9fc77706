#include "shell/KivraDelegate.h"

#include "drops/VSKDrop.h"
#include "dropsui/collections/VeskCollectionPopover.h"
#include "mainwindow/ViewerContentViewController.h"

// The collection editor's popup, shared by the drop viewer and the collections
// tab.

VeskCollectionPopover* KivraDelegate::collectionPopover()
{
    if (!m_collectionPopover) {
        auto* popover = new VeskCollectionPopover();
        m_collectionPopover = popover;
        // A top-level popup has no Qt parent; it goes with the delegate.
        connect(this, &QObject::destroyed, popover, [popover] { delete popover; });
    }
    return m_collectionPopover;
}

void KivraDelegate::showCollectionPopover(const VSKDropRef& drop, QWidget* view)
{
    collectionPopover()->showForDrop(drop, view);
}

void KivraDelegate::installCollectionPopoverServices()
{
    ViewerContentViewController::Services services = ViewerContentViewController::services();
    const QPointer<KivraDelegate> self(this);
    services.showCollectionPopover = [self](const VSKDropRef& drop, QWidget* anchor) {
        if (self)
            self->showCollectionPopover(drop, anchor);
    };
    ViewerContentViewController::installServices(std::move(services));
}
