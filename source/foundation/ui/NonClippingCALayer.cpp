#include "NonClippingCALayer.h"
