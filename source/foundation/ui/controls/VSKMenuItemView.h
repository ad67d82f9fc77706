#pragma once

#include "foundation/ui/controls/VSKMenuItem.h"
#include "foundation/ui/controls/VSKMenuItemViewDelegate.h"

#include <QColor>
#include <QWidget>

class QLabel;

// One row of an on-screen menu: an entry with its selected mark, a heading in
// grey, or a divider line. An entry row turns blue under the pointer and,
// when released on, runs the entry's action and tells its delegate. The mark
// is decided when the row is built.
class VSKMenuItemView : public QWidget
{
    Q_OBJECT
public:
    explicit VSKMenuItemView(VSKMenuItemRef item, QWidget* parent = nullptr);

    const VSKMenuItemRef& item() const { return m_item; }
    // Not owned; the menu view that owns the row.
    VSKMenuItemViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(VSKMenuItemViewDelegate* delegate) { m_delegate = delegate; }
    bool isInSelectableArea() const { return m_isInSelectableArea; }
    // Made on first use.
    QLabel* titleTextField();
    QLabel* accessoryImageView();
    // The row's current background (transparent when clear).
    QColor backgroundColor() const { return m_backgroundColor; }

    static QColor hoverColor();
    static QColor separatorColor();
    static QColor headingTextColor();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildItemRow();
    void buildTitleRow();
    void buildSeparatorRow();

    VSKMenuItemRef m_item;
    VSKMenuItemViewDelegate* m_delegate = nullptr;
    bool m_isInSelectableArea = false;
    QLabel* m_titleTextField = nullptr;
    QLabel* m_accessoryImageView = nullptr;
    QColor m_backgroundColor = Qt::transparent;
};
