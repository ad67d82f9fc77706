#pragma once

#include <QImage>
#include <QLabel>

// An image view drawn inside a mask: none, the inscribed oval, or the bounds
// rounded by 4 points. An optional background image is stretched under the
// picture, inside the same mask.
class VeskMaskedImageView : public QLabel
{
    Q_OBJECT

public:
    enum Style : qint32
    {
        NoMask = 0,
        Oval = 1,
        RoundedRect = 2
    };

    explicit VeskMaskedImageView(QWidget* parent = nullptr);

    // Neither setter redraws the view by itself.
    qint32 style() const { return m_style; }
    void setStyle(qint32 style) { m_style = style; }
    QImage backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(const QImage& image) { m_backgroundImage = image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint32 m_style = NoMask;
    QImage m_backgroundImage;
};
