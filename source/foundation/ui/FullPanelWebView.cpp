#include "foundation/ui/FullPanelWebView.h"
