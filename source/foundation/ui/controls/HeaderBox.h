#pragma once

#include <QFrame>

// A box that lets clicks through to the views behind it while it is not
// enabled (the default).
class HeaderBox : public QFrame
{
    Q_OBJECT

public:
    explicit HeaderBox(QWidget* parent = nullptr);

    // Not QWidget::isEnabled: this only decides whether the box takes clicks.
    bool isHeaderEnabled() const { return m_enabled; }
    void setIsEnabled(bool enabled);

private:
    bool m_enabled = false;
};
