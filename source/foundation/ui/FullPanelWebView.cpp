#include "FullPanelWebView.h"
