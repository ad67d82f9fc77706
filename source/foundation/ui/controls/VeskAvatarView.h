#pragma once

#include <QImage>
#include <QWidget>

// A round avatar: the picture (or the bundled default avatar when there is
// none) clipped to the circle inscribed in the view, over a fine dust texture,
// with a soft ring. A click tells its target (the clicked signal) first.
class VeskAvatarView : public QWidget
{
    Q_OBJECT

public:
    explicit VeskAvatarView(QWidget* parent = nullptr);

    QImage avatar() const { return m_avatar; }
    void setAvatar(const QImage& avatar);

    // Kept for the callers that set it; it does not change the drawing.
    uint style() const { return m_style; }
    void setStyle(uint style) { m_style = style; }

    static QImage defaultAvatarImage();

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage m_avatar;
    uint m_style = 0;
};
