#pragma once

#include <QColor>
#include <QWidget>

// A rounded filled panel of the link card. The fill may differ between the
// light and the dark appearance; it is resolved each time the box is drawn.
class VeskAutoUploadCardBox final : public QWidget
{
    Q_OBJECT

public:
    explicit VeskAutoUploadCardBox(QWidget* parent = nullptr);

    // The fill for the light appearance and, when valid, the dark one.
    void setFillColor(const QColor& light, const QColor& dark = QColor());
    QColor fillColor() const;
    void setCornerRadius(qreal radius);
    qreal cornerRadius() const { return m_cornerRadius; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QColor m_light;
    QColor m_dark;
    qreal m_cornerRadius = 0;
};
