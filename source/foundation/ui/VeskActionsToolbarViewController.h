#pragma once

#include "VeskViewController.h"

// The actions toolbar at the top of the main window. For now an empty view of
// its fixed size; the panel calls only record what was asked.
class VeskActionsToolbarViewController : public VeskViewController
{
    Q_OBJECT

public:
    static constexpr int ToolbarWidth = 301;
    static constexpr int ToolbarHeight = 38;
    static constexpr int HideUpdatePanelDelayMs = 1000;

    explicit VeskActionsToolbarViewController(QWidget* parent = nullptr);

    // Hides the update-available panel a second from now.
    void hideUpdatePanel();
    void showPanelButtons();

    bool isUpdatePanelVisible() const { return m_updatePanelVisible; }
    bool arePanelButtonsVisible() const { return m_panelButtonsVisible; }

private:
    bool m_updatePanelVisible = false;
    bool m_panelButtonsVisible = false;
};
