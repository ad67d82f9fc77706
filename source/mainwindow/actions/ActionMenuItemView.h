#pragma once

#include <QPointer>
#include <QWidget>

class ActionMenuItemViewController;

// Told when the pointer enters or leaves a row of the "More" menu.
class ActionMenuItemViewDelegate
{
public:
    virtual ~ActionMenuItemViewDelegate() = default;
    virtual void highlight() = 0;
    virtual void unhighlight() = 0;
};

// The root view of a "More" menu row. Entering it highlights its row and puts
// every other row of the same menu back to rest, so one row looks highlighted
// even when a leave arrives late; leaving puts it back to rest.
class ActionMenuItemView : public QWidget
{
    Q_OBJECT

public:
    explicit ActionMenuItemView(QWidget* parent = nullptr);

    ActionMenuItemViewDelegate* delegate() const;
    void setDelegate(ActionMenuItemViewController* delegate);
    // The row's controller; null once it is gone.
    ActionMenuItemViewController* controller() const;

    void mouseEntered();
    void mouseExited();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPointer<ActionMenuItemViewController> m_delegate;
};
