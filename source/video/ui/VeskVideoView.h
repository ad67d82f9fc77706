#pragma once

#include <QVideoWidget>

// The view that shows the main player's picture, on black.
class VeskVideoView : public QVideoWidget
{
    Q_OBJECT

public:
    explicit VeskVideoView(QWidget* parent = nullptr);
};
