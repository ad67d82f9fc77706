/*
 * Keeps this row's radio button checked on a free plan whatever is asked, and on a pro plan lets
 * it follow the selection.
 */
#include "dropsui/security/VeskDropSecurityUnrestrictedViewController.h"

#include "dropsui/security/VeskDropSecurityViewItemDelegate.h"
#include "service/VeskAccountController.h"

#include <QRadioButton>

void VeskDropSecurityUnrestrictedViewController::setOptionEnabled(bool enabled)
{
    if (VeskAccountController::isProAccount()) {
        optionRadioButton()->setChecked(enabled);
    } else {
        optionRadioButton()->setChecked(true);
        setDisabledFlag(false);
    }
    optionRadioButton()->setEnabled(true);
}

// On a free plan a click is not reported, so the selection cannot move.
void VeskDropSecurityUnrestrictedViewController::radioButtonClicked()
{
    if (!isDisabled() && VeskAccountController::isProAccount() && delegate())
        delegate()->itemControllerDidChangeRadiobutton(this, true);
}
