// The drops, favourites and collections lists: emptied at sign-out, fetched
// again after the organisation changed.
#include "shell/KivraApplicationServices.h"

#include "dropsui/client/CollectionsController.h"
#include "dropsui/client/DropsController.h"
#include "dropsui/client/FavoritesController.h"

void KivraApplicationServices::forgetDropsContent()
{
    // Answers still on their way belong to the account that left.
    for (VeskDropsApiClientController* controller :
         {static_cast<VeskDropsApiClientController*>(&DropsController::shared()),
          static_cast<VeskDropsApiClientController*>(&FavoritesController::shared())}) {
        controller->invalidateInFlightFetches();
        controller->deleteCachedDrops();
    }
    CollectionsController::shared().setCollections({});
}

void KivraApplicationServices::reloadAllContent()
{
    forgetDropsContent();
    DropsController::shared().fetchDrops();
    FavoritesController::shared().fetchDrops();
    CollectionsController::shared().fetchCollections();
}
