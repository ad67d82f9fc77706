#include "foundation/ui/KivraCustomTitlebarAccessoryViewController.h"
