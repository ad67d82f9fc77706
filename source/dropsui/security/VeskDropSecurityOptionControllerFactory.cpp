/*
 * Picks the row widget for an option by the option's type, then fills it in a fixed order:
 * settings and option, views, delegate, preset password, and last the lock for accounts without a
 * paid plan. The result is null for a null option or an unknown type, so callers must test it;
 * otherwise the row belongs to the given parent.
 */
#include "dropsui/security/VeskDropSecurityOptionControllerFactory.h"

#include "dropsui/security/VeskDropSecurityPasswordViewController.h"
#include "dropsui/security/VeskDropSecurityUnrestrictedViewController.h"
#include "dropsui/security/VeskDropSecurityUsersViewController.h"
#include "service/VeskAccountController.h"

#include <QDebug>

VeskDropSecurityOptionViewController* VeskDropSecurityOptionControllerFactory::controllerWithOption(
    const VeskDropSecurityOptionRef& option, const VeskDropSecuritySettingsRef& settings,
    const VSKDropRef& drop, VeskDropSecurityViewItemDelegate* delegate, QWidget* parent)
{
    if (!option)
        return nullptr;
    const bool pro = VeskAccountController::isProAccount();
    const QString type = option->type().value_or(QString());
    VeskDropSecurityOptionViewController* row = nullptr;
    if (type == QStringLiteral("email"))
        row = new VeskDropSecurityUsersViewController(parent);
    else if (type == QStringLiteral("checkbox"))
        row = new VeskDropSecurityUnrestrictedViewController(parent);
    else if (type == QStringLiteral("password"))
        row = new VeskDropSecurityPasswordViewController(parent);
    if (!row) {
        qInfo() << "[security] no row for an option of type" << type;
        return nullptr;
    }
    row->setSecuritySettings(settings);
    // The option must be set before initFromNib, which reads its label to decide whether the row
    // is gated.
    row->setSecurityOption(option);
    row->initFromNib();
    row->setControllerDelegate(delegate);
    if (type == QStringLiteral("password") && drop) {
        const auto security = drop->security();
        // The password is preset only while the item is shared by password and the stored value is
        // a text.
        if (security && security->value(QStringLiteral("sharing")).toString() == QStringLiteral("pw")) {
            const QVariant password = security->value(QStringLiteral("password"));
            if (password.typeId() == QMetaType::QString)
                row->setValue(password.toString());
        }
    }
    // Without a paid plan no row can be chosen (the unrestricted one takes
    // itself back when the window passes it).
    if (!pro) {
        // The flag goes first, so that the base setOptionEnabled clears the radio button and keeps
        // it clear on later calls. That method uses the button directly, hence after initFromNib.
        row->disable();
        row->setOptionEnabled(false);
    }
    return row;
}
