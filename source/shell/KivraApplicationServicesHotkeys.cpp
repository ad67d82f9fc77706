// KivraApplicationServices: the global shortcuts.

#include "shell/KivraApplicationServices.h"

#include "shell/KivraHotkeys.h"

// Both commands go to the one shared KivraHotkeys, so unregistering undoes what registering set
// up.
void KivraApplicationServices::registerHotkeys()
{
    KivraHotkeys::shared().registerHotkeys();
}

void KivraApplicationServices::unregisterHotkeys()
{
    KivraHotkeys::shared().unregisterHotkeys();
}
