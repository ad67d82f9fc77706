#pragma once

#include <QPointer>
#include <QWidget>

class VeskPopoverBackgroundView;

// The root of a popover's content. Once it is inside a window it puts a
// background view in the window's colour behind everything in that window,
// following the window's size, so the whole panel and not only the content
// is painted. A window gets one such background however often the view
// enters it again.
class VeskPopoverRootView : public QWidget
{
    Q_OBJECT
public:
    explicit VeskPopoverRootView(QWidget* parent = nullptr);

    // The background put into the current window, or null while the view is
    // not inside another window.
    VeskPopoverBackgroundView* backgroundView() const { return m_background; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void viewDidMoveToWindow();

    QPointer<QWidget> m_window;
    QPointer<VeskPopoverBackgroundView> m_background;
};
