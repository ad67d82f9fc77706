#pragma once

#include <QPushButton>

// A push button that shows the pointing-hand cursor over its whole area.
class PointerButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PointerButton(QWidget* parent = nullptr);
    explicit PointerButton(const QString& text, QWidget* parent = nullptr);
};
