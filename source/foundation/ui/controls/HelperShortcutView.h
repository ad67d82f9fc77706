#pragma once

#include "foundation/ui/controls/ShortcutRecorderView.h"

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
//
// Bound to a settings key, it shows the shortcut stored there and stores every
// new value under it (an empty value when cleared), then has the application
// bind its global shortcuts again, so the new one answers at once.
class HelperShortcutView : public ShortcutRecorderView
{
    Q_OBJECT

public:
    explicit HelperShortcutView(QWidget* parent = nullptr);

    ShortcutCellDelegate* delegate() const { return m_delegate; }
    void setDelegate(ShortcutCellDelegate* delegate) { m_delegate = delegate; }

    QString defaultsKey() const { return m_defaultsKey; }
    // Binds the view to the key and shows what is stored there; storing
    // nothing and telling no cell. An empty key unbinds.
    void bindToDefaultsKey(const QString& key);

    // Stores the value first (under the bound key too), then tells the cell
    // when it still exists.
    void setShortcutValue(const std::optional<Shortcut>& value) override;

private:
    QPointer<ShortcutCellDelegate> m_delegate;
    QString m_defaultsKey;
};
