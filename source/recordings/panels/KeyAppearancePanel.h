#pragma once

#include <QWidget>

// The window of the recording limit prompt: a frameless floating panel that
// never takes the focus from the recorded application, yet keeps its controls
// looking active (as a key window would) for as long as it is visible, and is
// left out of our screen captures. Main thread only.
class KeyAppearancePanel : public QWidget
{
    Q_OBJECT

public:
    explicit KeyAppearancePanel(QWidget* parent = nullptr);

    static bool canBecomeKeyWindow() { return true; }
    // True exactly while the panel is visible.
    bool isKeyWindow() const;
    bool hasKeyAppearance() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
