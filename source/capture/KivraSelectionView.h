#pragma once

#include <QPointer>
#include <QWidget>

#include <QPushButton>
class QLabel;
class SegmentControlView;

// What the HUD tells its owner: an action (0 window mode, 1 previous area,
// 2 cancel), a segment of the mode switch, or that the overlay was switched off.
class KivraSelectionViewDelegate
{
public:
    virtual ~KivraSelectionViewDelegate() = default;
    virtual void didSelectActionWithAction(int action) = 0;
    virtual void didChangeSelectionWithIndex(int index) = 0;
    virtual void disableOverlay() {}
};

// The help layer over a selection overlay: key hints, the previous-area, window
// and cancel buttons, a settings panel and (for screenshots) the mode switch.
// It covers the whole overlay; presses outside its controls fall through to the
// overlay underneath. Built by KivraSelectionViewController.
class KivraSelectionView : public QWidget
{
    Q_OBJECT
public:
    enum Action
    {
        WindowMode = 0,
        PreviousArea = 1,
        Cancel = 2,
    };

    explicit KivraSelectionView(QWidget* parent = nullptr);

    void setDelegate(KivraSelectionViewDelegate* delegate);
    KivraSelectionViewDelegate* delegate() const { return m_delegate; }
    // Made with the view; shown only over a screenshot overlay.
    SegmentControlView* control() const { return m_control; }
    // Shows the mode switch (once): horizontally centred, 30 points above the
    // bottom edge, 765 points wide (at most the view's width), 50 high. A HUD
    // without its settings panel gets none.
    void setShowsModeSwitch(bool shows);
    // The help line and key hints of the still modes say what a screenshot's
    // (false) or a recording's area selection (true) does.
    void setRecordingTexts(bool recording);

    // The parts the controller shows and hides.
    QPointer<QWidget> settings;
    QPointer<QPushButton> lastSelectionButton;
    QPointer<QPushButton> settingsButton;
    QPointer<QPushButton> windowSelectionButton;
    QPointer<QPushButton> cancelButton;
    QPointer<QPushButton> disableOverlayButton;
    QPointer<QWidget> defaultHelpLabels;
    QPointer<QWidget> scrollingHelpLabels;
    QPointer<QWidget> defaultKeyboardShortcuts;
    QPointer<QWidget> scrollingKeyboardShortcuts;

    void settingsTapped();
    void spaceButtontapped();
    void enterButtonTapped();
    void escButtonTapped();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeControl();
    // Only the controls take the mouse; everywhere else it reaches the
    // overlay underneath, which keeps the press for a drag.
    void updateMask();

    KivraSelectionViewDelegate* m_delegate = nullptr;
    SegmentControlView* m_control = nullptr;
    QWidget* m_buttonRow = nullptr;
    QLabel* m_defaultHelp = nullptr;
    QLabel* m_defaultKeys = nullptr;
    bool m_controlInstalled = false;
};
