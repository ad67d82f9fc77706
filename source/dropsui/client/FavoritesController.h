#pragma once

#include "dropsui/client/VeskDropsApiClientController.h"

// The fetcher of the favourites (list type 1), one for the process.
class FavoritesController : public VeskDropsApiClientController
{
    Q_OBJECT

public:
    // Made on first use on the main thread; lives until the application
    // object goes.
    static FavoritesController& shared();

    explicit FavoritesController(QObject* parent = nullptr);

    // True while the favourites list is the one shown.
    static bool isFavoritesActive();
    static void setIsFavoritesActive(bool active);
};
