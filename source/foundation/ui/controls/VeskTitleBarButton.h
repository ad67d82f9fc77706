#pragma once

#include "foundation/ui/controls/VeskButton.h"

#include <QPointer>

// A button of the main window's title bar. It keeps a weak link to its title
// bar view, which must implement VeskTitleBarButtonHost; while that view says
// buttons cannot be enabled, enabling the button leaves it disabled. The
// button is fully opaque when enabled and dimmed to the disabled alpha when
// not.
class VeskTitleBarButton : public VeskButton
{
    Q_OBJECT

public:
    using VeskButton::VeskButton;

    QWidget* titleBarView() const { return m_titleBarView; }
    void setTitleBarView(QWidget* view) { m_titleBarView = view; }

public slots:
    // Hides QWidget::setEnabled for callers that hold a VeskTitleBarButton.
    void setEnabled(bool enabled);

private:
    QPointer<QWidget> m_titleBarView;
};
