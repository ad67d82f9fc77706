#pragma once

#include "settings/KivraHostedWindowManager.h"

class KivraNewOnboarding;

// Hosts the onboarding screen in its own borderless window, shown as soon as
// the manager is made. Finishing the onboarding and signing out close the
// window; the manager keeps it, with the screen's state, for the next show.
class KivraNewOnboardingManager : public KivraHostedWindowManager
{
    Q_OBJECT
public:
    static constexpr int WindowWidth = 780;
    static constexpr int WindowHeight = 800;

    explicit KivraNewOnboardingManager(QObject* parent = nullptr);
    ~KivraNewOnboardingManager() override;

    virtual void showKivraOnboardingWindow();
    // Closes the window on the next turn of the main thread; any thread.
    virtual void hideKivraOnboardingWindow();
    KivraNewOnboarding* onboardingView() const;
};
