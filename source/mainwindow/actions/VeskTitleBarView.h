#pragma once

#include "foundation/ui/controls/VeskBaseView.h"
#include "foundation/ui/controls/VeskTitleBarButtonHost.h"

class QLabel;
class VeskActionsToolbarViewController;

// The title bar of the main window: hosts the actions toolbar, centred, and a
// tooltip label. Its title bar buttons may be enabled only while onboarding
// is not showing; while it shows they stay disabled and dimmed.
class VeskTitleBarView : public VeskBaseView, public VeskTitleBarButtonHost
{
    Q_OBJECT

public:
    static constexpr int ToolTipWidth = 100;
    static constexpr int ToolTipHeight = 50;

    explicit VeskTitleBarView(const QRect& frame, QWidget* parent = nullptr);
    ~VeskTitleBarView() override;

    VeskActionsToolbarViewController* actionsToolbarViewController() const { return m_toolbar; }
    QLabel* textToolTip() const { return m_textToolTip; }

    bool isOnboardingShowing() const { return m_onboardingShowing; }
    // Showing onboarding disables the title bar buttons at once.
    void setOnboardingShowing(bool showing);
    bool canEnableButtons() const override { return !m_onboardingShowing; }

    void hideUpdatePanel();
    void showPanelButtons();

    // The toolbar's x in a title bar of that width: centred, halves away from zero.
    static int toolbarX(int titleBarWidth, int toolbarWidth);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    VeskActionsToolbarViewController* m_toolbar = nullptr;
    QLabel* m_textToolTip = nullptr;
    bool m_onboardingShowing = false;
};
