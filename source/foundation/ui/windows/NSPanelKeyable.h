#pragma once

#include <QWidget>

// A tool window that takes the keyboard focus when it is shown.
class NSPanelKeyable : public QWidget
{
    Q_OBJECT

public:
    explicit NSPanelKeyable(QWidget* parent = nullptr);

    bool canBecomeKeyWindow() const { return true; }

protected:
    void showEvent(QShowEvent* event) override;
};
