#pragma once

#include "ShortcutRecorderView.h"

#include <QObject>
#include <QPointer>

class HelperShortcutView;

// The actions list's cell that shows a HelperShortcutView; told when the
// user recorded a new shortcut, it reads the value back from the view.
class ShortcutCellDelegate : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual void shortcutValueDidChange(HelperShortcutView* view) = 0;
};

// The shortcut recorder of the actions list. It tells its cell (a weak
// reference: a cell that is gone is not called) after each new value.
class HelperShortcutView : public ShortcutRecorderView
{
    Q_OBJECT

public:
    explicit HelperShortcutView(QWidget* parent = nullptr);

    ShortcutCellDelegate* delegate() const { return m_delegate; }
    void setDelegate(ShortcutCellDelegate* delegate) { m_delegate = delegate; }

    // Stores the value first, then tells the cell when it still exists.
    void setShortcutValue(const std::optional<Shortcut>& value) override;

private:
    QPointer<ShortcutCellDelegate> m_delegate;
};
