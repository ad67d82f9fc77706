#pragma once

#include <QLabel>

// A label that never takes the pointer: clicks on it reach whatever lies below
// it (the tile's button).
class ClickThroughTextField : public QLabel
{
    Q_OBJECT

public:
    explicit ClickThroughTextField(QWidget* parent = nullptr);
};
