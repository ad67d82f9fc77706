#pragma once

#include "KivraFeature.h"

#include <QPointer>

class ScrollingScreenshotWizard;

// Scrolling capture as an optional feature: new to the user until the hint
// window was confirmed ("hasSeenOnboarding.ScrollingCapture"), and the keeper
// of that hint window.
class ScrollCaptureKivraFeature : public KivraFeature
{
public:
    static constexpr const char* name = "ScrollingCapture";

    ScrollCaptureKivraFeature(const ScrollCaptureKivraFeature&) = delete;
    ScrollCaptureKivraFeature& operator=(const ScrollCaptureKivraFeature&) = delete;

    // The application's feature object, the only one.
    static ScrollCaptureKivraFeature& shared();

    // The first-use hint window, made on first use and kept; it is deleted
    // when the application quits.
    ScrollingScreenshotWizard* helpWizardWindow();

private:
    ScrollCaptureKivraFeature();

    QPointer<ScrollingScreenshotWizard> m_helpWizardWindow;
};
