#include "foundation/ui/NonClippingCALayer.h"
