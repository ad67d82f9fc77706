#pragma once

#include "annotate/archive/Archivable.h"

#include <QByteArray>
#include <QColor>

#include <optional>

class KeyedUnarchiver;

// A colour as its own keyed archive (class "Color": "red", "green", "blue",
// "alpha" as 8-byte reals in 0...1 and "colorSpace" as a name such as
// "sRGB", "deviceRGB" or "calibratedRGB"). Graphics keep their colour as this
// data, and the "color" user default holds it too.
class ArchivedColor : public Archivable
{
public:
    static inline const QString className = QStringLiteral("Color");

    explicit ArchivedColor(QColor color, QString colorSpace = QStringLiteral("sRGB"));

    QString archiveClassName() const override { return className; }
    void encodeWithArchiver(KeyedArchiver& archiver) const override;

    // The archive data of a colour.
    static QByteArray archive(const QColor& color, const QString& colorSpace = QStringLiteral("sRGB"));
    // The colour in archive data, or nothing when the data is not a colour archive.
    static std::optional<QColor> unarchive(const QByteArray& data);
    static std::optional<QColor> fromUnarchiver(const KeyedUnarchiver& unarchiver);

private:
    QColor m_color;
    QString m_colorSpace;
};
