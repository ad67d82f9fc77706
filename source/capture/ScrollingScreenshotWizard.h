#pragma once

#include "capture/OnboardingWizard.h"

#include <QPointer>

class QPushButton;

// The hint shown before the first scrolling capture. Its OK button records
// that the user has seen it ("hasSeenOnboarding.ScrollingCapture") and tells
// the delegate to go on; closing it any other way (Escape) records nothing,
// so the next scrolling capture shows it again.
class ScrollingScreenshotWizard : public OnboardingWizard
{
    Q_OBJECT
public:
    static constexpr const char* windowTitleText = "Kivra Scrolling Capture";

    explicit ScrollingScreenshotWizard(QWidget* parent = nullptr);

    // The rounded, dark background behind the content.
    QPointer<QWidget> visualEffectView;
    QPushButton* okButton() const { return m_okButton; }

public Q_SLOTS:
    void okayClicked();

protected:
    void acceptFromKeyboard() override { okayClicked(); }

private:
    QPushButton* m_okButton = nullptr;
};
