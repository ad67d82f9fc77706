/*
 * Gives session code the shared application services through their narrower interface.
 */
#include "foundation/SessionServices.h"

#include "foundation/ApplicationServices.h"

SessionServices& SessionServices::shared()
{
    return ApplicationServices::shared();
}
