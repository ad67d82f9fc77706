/*
 * Keeps the edition flag in one process-wide variable, initially false.
 */
#include "foundation/ApplicationEdition.h"

namespace {
bool s_isMAS = false;
}

bool ApplicationEdition::isMAS()
{
    return s_isMAS;
}

void ApplicationEdition::setIsMAS(bool isMAS)
{
    s_isMAS = isMAS;
}
