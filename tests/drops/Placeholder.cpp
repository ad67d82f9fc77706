/*
 * Passes once Drop.h compiles and the program links; nothing is checked at run time.
 */
#include "Drop.h"
#include <gtest/gtest.h>
TEST(Placeholder, Builds) { SUCCEED(); }
