#pragma once

#include <QPointer>
#include <QWidget>

class OnboardingWizardDelegate;

// The base of the small hint windows that explain a feature the first time it
// is used: a borderless window above everything (at the level of the selection
// overlays), with a shadow where the window manager draws one, that screen
// captures of ours leave out, shown centred and in front.
//
// Subclasses build their content and call prepareWindow() once.
class OnboardingWizard : public QWidget
{
    Q_OBJECT
public:
    explicit OnboardingWizard(QWidget* parent = nullptr);

    // Keeps the delegate (weakly when it is a QObject), shows the window on the
    // screen under the pointer, centred, in front and active.
    void presentWindowWithDelegate(OnboardingWizardDelegate* delegate);

    OnboardingWizardDelegate* delegate() const;
    void setDelegate(OnboardingWizardDelegate* delegate);

protected:
    // Borderless, not opaque, always on top, left out of captures.
    void prepareWindow();
    void keyPressEvent(QKeyEvent* event) override;
    // Return and Enter: what the window's default button does.
    virtual void acceptFromKeyboard() {}

private:
    OnboardingWizardDelegate* m_delegate = nullptr;
    // Set when the delegate is a QObject: tells when it is gone.
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
};
