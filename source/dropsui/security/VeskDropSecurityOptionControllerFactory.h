#pragma once

#include "drops/VSKDrop.h"
#include "dropsui/security/VeskDropSecurityOption.h"
#include "dropsui/security/VeskDropSecuritySettings.h"

class QWidget;
class VeskDropSecurityOptionViewController;
class VeskDropSecurityViewItemDelegate;

// Makes the row that edits an option: "checkbox" the unrestricted row,
// "password" the password row (preset with the item's password when it has
// one), "email" the specific-people row; any other type gives no row.
class VeskDropSecurityOptionControllerFactory
{
public:
    static VeskDropSecurityOptionViewController*
    controllerWithOption(const VeskDropSecurityOptionRef& option, const VeskDropSecuritySettingsRef& settings,
                         const VSKDropRef& drop, VeskDropSecurityViewItemDelegate* delegate,
                         QWidget* parent = nullptr);
};
