#pragma once

#include "foundation/ui/controls/VeskCustomButton.h"

#include <QColor>

// A custom button whose face is a rounded rectangle in a colour of its own and
// whose title is bold in a size and colour of its own. Until one of the four
// properties is set it looks like any push button.
class VeskCustomizableButton : public VeskCustomButton
{
    Q_OBJECT

public:
    using VeskCustomButton::VeskCustomButton;

    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    qreal textSize() const { return m_textSize; }
    void setTextSize(qreal size);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    QColor buttonBackgroundColor() const { return m_backgroundColor; }
    void setButtonBackgroundColor(const QColor& color);

    bool isRestyled() const { return m_restyled; }
    // The title font once restyled: bold, at textSize points.
    QFont titleFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    QColor m_textColor = Qt::black;
    qreal m_textSize = 10;
    qreal m_cornerRadius = 31;
    QColor m_backgroundColor = QColor(34, 127, 222);
    bool m_restyled = false;
};
