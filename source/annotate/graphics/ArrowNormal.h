#pragma once

#include "annotate/graphics/Arrow.h"

// An arrow with a head and a shaft that tapers towards its tail. The head sits
// at handle 0, or at handle 1 when the arrow is inverted; new arrows take that
// from the "kInvertArrowKey" default. Archived with "isInverted" (bool).
class ArrowNormal : public Arrow
{
    Q_OBJECT
public:
    static inline const QString isInvertedKey = QStringLiteral("isInverted");
    static inline const QString invertArrowDefaultsKey = QStringLiteral("kInvertArrowKey");

    // The half-widths of the head (H), of the shaft at the head (K) and at the
    // tail (W) for a size step; all 0 for a size that is not the step 0, 1 or 2.
    struct Measures
    {
        double head = 0.0;
        double shaftAtHead = 0.0;
        double shaftAtTail = 0.0;
    };
    static Measures measuresForSize(double size);

    ArrowNormal() = default;

    QString archiveClassName() const override { return QStringLiteral("ArrowNormal"); }
    QString creationCursor() const override { return QStringLiteral("Toolbar Arrow"); }
    void initAtPoint(const QPointF& point, QWidget* window) override;
    void encodeWithArchiver(KeyedArchiver& archiver) const override;
    bool decodeWithUnarchiver(const KeyedUnarchiver& unarchiver) override;

    bool isInverted() const { return m_isInverted; }
    void setIsInverted(bool inverted);

    QVariant valueForKey(const QString& key) const override;
    bool setValueForKey(const QString& key, const QVariant& value) override;

protected:
    std::optional<QPainterPath> makeDrawingPath() const override;

private:
    bool m_isInverted = false;
};
