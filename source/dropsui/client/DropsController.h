#pragma once

#include "dropsui/client/VeskDropsApiClientController.h"

// The fetcher of the main drops list (list type 0), one for the process.
class DropsController : public VeskDropsApiClientController
{
    Q_OBJECT

public:
    // Made on first use on the main thread; lives until the application
    // object goes.
    static DropsController& shared();

    explicit DropsController(QObject* parent = nullptr);
};
