/*
 * Defines the default destructor here, out of line from the class.
 */
#include "foundation/ui/VeskTitleBarButtonHost.h"

VeskTitleBarButtonHost::~VeskTitleBarButtonHost() = default;
