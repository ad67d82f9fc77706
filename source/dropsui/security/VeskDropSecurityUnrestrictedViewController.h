#pragma once

#include "dropsui/security/VeskDropSecurityOptionViewController.h"

// The "anyone with the link" row: no editor. On a free plan it is always the
// option in force and never gated.
class VeskDropSecurityUnrestrictedViewController : public VeskDropSecurityOptionViewController
{
    Q_OBJECT

public:
    using VeskDropSecurityOptionViewController::VeskDropSecurityOptionViewController;

    void setOptionEnabled(bool enabled) override;
    void radioButtonClicked() override;
};
