#pragma once

#include <QColor>
#include <QPushButton>

// The upgrade panel's call to action: white semibold text on a 176 × 36 area
// filled with a horizontal gradient from orange to red, rounded by 8.
class UpgradeGradientButton : public QPushButton
{
    Q_OBJECT
public:
    static constexpr int ButtonWidth = 176;
    static constexpr int ButtonHeight = 36;
    static constexpr int CornerRadius = 8;
    static constexpr int TitleMargin = 12;
    static QColor leadingColor() { return QColor::fromRgb(240, 152, 25); }
    static QColor trailingColor() { return QColor::fromRgb(255, 88, 88); }

    explicit UpgradeGradientButton(const QString& title, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
