#pragma once

// Told when the user confirmed a hint window and what it was shown for may go on.
class OnboardingWizardDelegate
{
public:
    virtual ~OnboardingWizardDelegate() = default;
    virtual void wizardShouldClose() = 0;
};
