#pragma once

#include <QPointer>
#include <QWidget>

// A view that puts its view controller right after itself in the responder
// chain (see ResponderChain): actions and key presses the view does not handle
// go to the controller before they go on to the view's parent. The controller
// is held weakly.
class VeskBaseView : public QWidget
{
    Q_OBJECT

public:
    explicit VeskBaseView(QWidget* parent = nullptr);

    QObject* viewController() const { return m_viewController; }
    void setViewController(QObject* controller);

    // What follows the view: its controller when set, else its parent.
    QObject* nextResponder() const;

    bool allowsVibrancy() const { return true; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // Hands an unhandled key event to a controller that would not see it by
    // the usual propagation to the parents; true when the controller took it.
    bool forwardToController(QEvent* event);

    QPointer<QObject> m_viewController;
};
