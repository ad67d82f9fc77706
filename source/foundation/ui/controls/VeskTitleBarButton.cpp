/*
 * Lets the title bar veto enabling, then applies one outcome to both the button state and its
 * opacity.
 */
#include "foundation/ui/controls/VeskTitleBarButton.h"

#include "foundation/ui/controls/VeskTitleBarButtonHost.h"
#include "foundation/ui/style/WidgetAlpha.h"
#include "foundation/ui/style/Zovodazarize.h"

void VeskTitleBarButton::setEnabled(bool enabled)
{
    if (enabled && m_titleBarView) {
        // A view that is not a host blocks nothing.
        const auto* host = dynamic_cast<const VeskTitleBarButtonHost*>(m_titleBarView.data());
        if (host)
            enabled = host->canEnableButtons();
    }
    VeskButton::setEnabled(enabled);
    WidgetAlpha::setAlpha(this, enabled ? 1.0 : Zovodazarize::disabledButtonAlpha());
}
