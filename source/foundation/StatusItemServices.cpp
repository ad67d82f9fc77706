/*
 * Gives lower-level code the shared application services through their narrower interface.
 */
#include "foundation/StatusItemServices.h"

#include "foundation/ApplicationServices.h"

StatusItemServices& StatusItemServices::shared()
{
    return ApplicationServices::shared();
}
