#pragma once

class QAction;
class VeskShareServicesManager;

// The owner of a Share menu (a drops list, the drop viewer): it decides which
// entries are enabled and shares its selected drops when one is chosen.
class VeskShareServicesManagerDelegate
{
public:
    virtual ~VeskShareServicesManagerDelegate() = default;
    // The user chose the entry; answer with performShareAction() for the
    // selected drops.
    virtual void veskShareServicesManagerDidRequestShare(QAction* item) = 0;
    virtual bool veskShareServicesManagerDidRequestMenuItemValidation(VeskShareServicesManager* manager,
                                                                      QAction* item) = 0;
};
