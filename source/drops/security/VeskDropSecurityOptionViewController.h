#pragma once

#include <QWidget>

// Base of the rows of the security window (placeholder until the rows exist).
class VeskDropSecurityOptionViewController : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
};
