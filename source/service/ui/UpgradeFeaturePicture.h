#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// The feature's picture of the upgrade panel, fitted into 128 × 128 and
// inverted while the desktop is dark, with the large pro badge over its
// top-right corner (moved 45 right and 15 up). The widget reserves room for
// the badge on both sides so that the picture stays centred.
class UpgradeFeaturePicture : public QWidget
{
    Q_OBJECT
public:
    static constexpr int PictureSide = 128;
    static constexpr int BadgeShiftX = 45;
    static constexpr int BadgeShiftY = 15;

    explicit UpgradeFeaturePicture(QWidget* parent = nullptr);

    // A bundled picture by name (":/upgrade/<name>.svg").
    void setPicture(const QString& name);
    QString picture() const { return m_name; }
    void setInverted(bool inverted);
    bool isInverted() const { return m_inverted; }
    // Where the picture is drawn, in the widget's coordinates.
    QRect pictureRect() const;
    QRect badgeRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    QString m_name;
    bool m_inverted = false;
    QImage m_image;
    QImage m_badge;
};
