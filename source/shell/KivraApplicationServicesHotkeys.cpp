// KivraApplicationServices: the global shortcuts.

#include "KivraApplicationServices.h"

#include "KivraHotkeys.h"

void KivraApplicationServices::registerHotkeys()
{
    KivraHotkeys::shared().registerHotkeys();
}

void KivraApplicationServices::unregisterHotkeys()
{
    KivraHotkeys::shared().unregisterHotkeys();
}
