#pragma once

#include <QRect>
#include <QWidget>

class VeskScreenshotSelectionView;

// The borderless, always-on-top overlay window over one screen; its content
// is a VeskScreenshotSelectionView. Kept off the task bar and out of the
// window manager's placement, so it covers its screen exactly.
class VeskScreenshotSelectionWindow : public QWidget
{
    Q_OBJECT
public:
    explicit VeskScreenshotSelectionWindow(const QRect& screenFrame, QWidget* parent = nullptr);

    void setContentView(VeskScreenshotSelectionView* view);
    VeskScreenshotSelectionView* contentView() const { return m_contentView; }
    QRect screenFrame() const { return m_screenFrame; }
    // Shows the window and gives it the keyboard.
    void makeKeyAndOrderFront();
    // While a countdown runs the user works with what is underneath.
    void setIgnoresMouseEvents(bool ignores);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect m_screenFrame;
    VeskScreenshotSelectionView* m_contentView = nullptr;
};
