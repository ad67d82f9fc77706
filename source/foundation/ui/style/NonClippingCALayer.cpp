#include "foundation/ui/style/NonClippingCALayer.h"
