#include "KivraCustomTitlebarAccessoryViewController.h"
