/*
 * Ties the common fetching code to the favourites and keeps a process-wide flag for whether their
 * list is shown.
 */
#include "dropsui/client/FavoritesController.h"

#include <QCoreApplication>

#include <atomic>

namespace {
// Atomic, so it can be read and set from different threads without a lock; false until first set.
std::atomic_bool g_favoritesActive{false};
}

FavoritesController& FavoritesController::shared()
{
    static FavoritesController* instance = new FavoritesController(QCoreApplication::instance());
    return *instance;
}

FavoritesController::FavoritesController(QObject* parent)
    : VeskDropsApiClientController(VeskDropsListTypeFavorites, parent)
{
}

bool FavoritesController::isFavoritesActive()
{
    return g_favoritesActive;
}

void FavoritesController::setIsFavoritesActive(bool active)
{
    g_favoritesActive = active;
}
