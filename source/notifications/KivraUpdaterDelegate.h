#pragma once

#include "notifications/KivraUpdate.h"

#include <QList>

#include <optional>

class KivraUpdateManager;

// Who decides about what the update checker finds.
class KivraUpdaterDelegate
{
public:
    virtual ~KivraUpdaterDelegate() = default;
    virtual void updaterDidFindValidUpdate(KivraUpdateManager& updater, const KivraUpdate& update) = 0;
    // The update to take, or none to leave the choice to the updater.
    virtual std::optional<KivraUpdate> bestValidUpdateInAppcast(const QList<KivraUpdate>& items,
                                                                KivraUpdateManager& updater) = 0;
};
