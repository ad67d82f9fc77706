#include "VeskTitleBarButtonHost.h"

VeskTitleBarButtonHost::~VeskTitleBarButtonHost() = default;
