#pragma once

#include <QLabel>

// An image view by which the window can be moved: a left press on it starts
// the window system's move of its window.
class DraggableImageView : public QLabel
{
    Q_OBJECT

public:
    explicit DraggableImageView(QWidget* parent = nullptr);

    bool mouseDownCanMoveWindow() const { return true; }
    // Whether the last press started a move (the window system may refuse).
    bool lastPressStartedMove() const { return m_startedMove; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool m_startedMove = false;
};
