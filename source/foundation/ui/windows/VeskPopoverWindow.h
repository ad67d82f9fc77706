#pragma once

#include <QRect>
#include <QWidget>

class QScreen;

// The panel of the windows that hang under the status item: a frameless tool
// window above the others, on every desktop, with no arrow toward its anchor.
// It takes focus when shown and stays up without it; closing and minimising
// only hide it, so it can be shown again with the same contents. Whenever it
// leaves the screen it tells the full-screen space support. Placed anew by the
// window manager while shown (as when its content changes and Qt takes a
// window of no height off the screen for a moment), it goes back to the place
// it was anchored to (a few times at most for each anchoring, so that a window
// manager insisting on its place is not fought for ever).
//
// Main thread only.
class VeskPopoverWindow : public QWidget
{
    Q_OBJECT
public:
    explicit VeskPopoverWindow(QWidget* parent = nullptr);
    ~VeskPopoverWindow() override;

    // Moves the panel under the window of the view; on another screen when one
    // is given (the same distance from its right edge, under its work area).
    // The view is required.
    void anchorToView(QWidget* view, QScreen* screen = nullptr);
    // The same under an anchor known by its global frame (a tray icon's
    // geometry). An empty frame stands for an anchor without a window.
    void anchorToRect(const QRect& anchorFrame, QScreen* screen = nullptr);

    // Takes the panel off the screen.
    void hideWindow();

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    static constexpr int MaximumReturns = 3;
    QPoint m_anchoredAt;
    // How many more times a placement by the window manager is undone.
    int m_returnsLeft = 0;
};
