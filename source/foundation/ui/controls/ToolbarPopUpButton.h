#pragma once

#include "foundation/ui/cells/ToolbarPopUpButtonCell.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>

class QAction;
class QMenu;

// A toolbar button with a menu behind it. A click shorter than the hold delay
// (0.2 s) toggles the button and sends its action at once; holding longer
// opens the menu instead, and the release that ends the menu sends nothing.
// Choosing a menu item turns an off button on (sending the action). "Sending
// the action" toggles the state kept in the cell and emits actionSent().
//
// The delayed check of a press goes through a scheduler, and the menu is run
// through a presenter; both can be replaced (tests drive a clock of their
// own). The presenter runs the menu until a choice (triggering the chosen
// item) or a dismissal. Never takes keyboard focus. Main thread.
class ToolbarPopUpButton : public QAbstractButton
{
    Q_OBJECT

public:
    using Scheduler = std::function<void(int delayMs, QObject* context, std::function<void()> task)>;
    using MenuPresenter = std::function<void(ToolbarPopUpButton* button, QMenu* menu)>;

    static constexpr int kMenuDelayMs = 200;

    explicit ToolbarPopUpButton(QWidget* parent = nullptr);
    ~ToolbarPopUpButton() override;

    void setScheduler(Scheduler scheduler);
    void setMenuPresenter(MenuPresenter presenter);

    ToolbarPopUpButtonCell& cell() { return m_cell; }
    int state() const { return m_cell.state(); }
    void setState(int state);

    // The pull-down menu; its first item is the face and never shown.
    QMenu* menu() const { return m_menu; }
    // The tag (QAction data as an integer) of the selected menu item.
    int tag() const;
    QAction* selectedItem() const { return m_selectedItem; }

    bool mouseIsDown() const { return m_mouseIsDown; }
    bool menuWasShownForLastMouseDown() const { return m_menuWasShownForLastMouseDown; }

    QString keyEquivalent() const { return m_keyEquivalent; }
    void setKeyEquivalent(const QString& key) { m_keyEquivalent = key; }
    Qt::KeyboardModifiers keyEquivalentModifierMask() const { return m_keyEquivalentModifiers; }
    void setKeyEquivalentModifierMask(Qt::KeyboardModifiers modifiers)
    {
        m_keyEquivalentModifiers = modifiers;
    }
    // Sends the action when the key matches the key equivalent and the
    // modifiers match its mask exactly; answers whether it did.
    bool performKeyEquivalent(const QKeyEvent* event);

    void sendAction();

signals:
    void actionSent();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;

private:
    void checkPress(int counter);
    void popUpSelectionChanged(QAction* item);

    ToolbarPopUpButtonCell m_cell;
    QMenu* m_menu = nullptr;
    QPointer<QAction> m_selectedItem;
    Scheduler m_scheduler;
    MenuPresenter m_menuPresenter;
    bool m_mouseIsDown = false;
    bool m_menuWasShownForLastMouseDown = false;
    qint32 m_mouseDownUniquenessCounter = 0;
    QString m_keyEquivalent;
    Qt::KeyboardModifiers m_keyEquivalentModifiers;
};
