#pragma once

#include <QColor>
#include <QPushButton>

// A flat rounded button of the link card: its fill darkens slightly under the
// pointer and more while pressed, an optional hairline border, and its title
// or image centred on top. Colours may differ between the light and the dark
// appearance and are resolved each time the button is drawn. Without a fill it
// draws as a plain flat button.
class VeskAutoUploadCardButton final : public QPushButton
{
    Q_OBJECT

public:
    explicit VeskAutoUploadCardButton(QWidget* parent = nullptr);

    void setFillColor(const QColor& light, const QColor& dark = QColor());
    void setBorderColor(const QColor& light, const QColor& dark = QColor());
    void setTitleColor(const QColor& light, const QColor& dark = QColor());
    QColor fillColor() const;
    QColor borderColor() const;
    // The title's colour: the one set, else the label colour.
    QColor titleColor() const;
    void setCornerRadius(qreal radius);
    qreal cornerRadius() const { return m_cornerRadius; }
    bool isHovered() const { return m_hovered; }

    // The title, centred, in that font and the title colour.
    void setStyledTitle(const QString& title, const QFont& font);
    // The fill actually drawn now: blended 12 % towards black while pressed,
    // else 5 % while hovered.
    QColor effectiveFillColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Pair
    {
        QColor light;
        QColor dark;
        QColor resolved() const;
    };

    Pair m_fill;
    Pair m_border;
    Pair m_title;
    qreal m_cornerRadius = 0;
    bool m_hovered = false;
};
