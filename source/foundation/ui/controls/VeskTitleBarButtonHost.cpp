/*
 * Defines the host interface's virtual destructor out of line, in one source file.
 */
#include "foundation/ui/controls/VeskTitleBarButtonHost.h"

VeskTitleBarButtonHost::~VeskTitleBarButtonHost() = default;
