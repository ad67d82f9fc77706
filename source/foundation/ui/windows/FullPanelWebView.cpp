#include "foundation/ui/windows/FullPanelWebView.h"
