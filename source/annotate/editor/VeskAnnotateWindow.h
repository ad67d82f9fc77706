#pragma once

#include <QMainWindow>

// The window of an annotation editor: a top-level window with its own menu bar
// and toolbar whose content is the drop viewer. It refuses focus while a
// screenshot is being taken or after it was sent behind (orderBack), tells its
// owner about resizes, focus and closing through signals (the manager is every
// editor window's delegate), and asks its document before closing. It deletes
// itself once closed.
class VeskAnnotateWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit VeskAnnotateWindow(QWidget* parent = nullptr);
    ~VeskAnnotateWindow() override;

    bool isOrderedBack() const { return m_isOrderedBack; }
    // Whether the window may take focus now.
    bool canBecomeKeyWindow() const;
    void makeKeyAndOrderFront();
    void orderBack();
    // Hides the window without closing it.
    void orderOut();
    // Closes without the document's question (sign-out, deleted drop...).
    void closeWithoutAsking();

signals:
    void windowDidResize();
    void windowDidBecomeKey();
    void windowDidResignKey();
    // Once the close is decided, before the window goes.
    void windowWillClose();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_isOrderedBack = false;
    bool m_closeConfirmed = false;
    bool m_closing = false;
};
