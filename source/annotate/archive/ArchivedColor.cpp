/*
 * Turns a colour into archive data and back. Writing stores four RGB components and the name of a
 * colour space; reading goes from unarchive to fromUnarchiver, which gives a colour only if all
 * four components are present and in range.
 */
#include "annotate/archive/ArchivedColor.h"

#include "annotate/archive/KeyedArchiver.h"
#include "annotate/archive/KeyedUnarchiver.h"

namespace {

const QString redKey = QStringLiteral("red");
const QString greenKey = QStringLiteral("green");
const QString blueKey = QStringLiteral("blue");
const QString alphaKey = QStringLiteral("alpha");
const QString colorSpaceKey = QStringLiteral("colorSpace");

} // namespace

ArchivedColor::ArchivedColor(QColor color, QString colorSpace)
    : m_color(std::move(color)), m_colorSpace(std::move(colorSpace))
{
}

void ArchivedColor::encodeWithArchiver(KeyedArchiver& archiver) const
{
    // Converts a colour held in another model, such as HSV, so the components are RGB. The colour
    // space name is stored beside them and converts nothing.
    const QColor rgb = m_color.toRgb();
    archiver.encodeDouble(redKey, rgb.redF());
    archiver.encodeDouble(greenKey, rgb.greenF());
    archiver.encodeDouble(blueKey, rgb.blueF());
    archiver.encodeDouble(alphaKey, rgb.alphaF());
    archiver.encodeString(colorSpaceKey, m_colorSpace);
}

QByteArray ArchivedColor::archive(const QColor& color, const QString& colorSpace)
{
    if (!color.isValid())
        return {};
    return KeyedArchiver::archivedData(ArchivedColor(color, colorSpace));
}

std::optional<QColor> ArchivedColor::unarchive(const QByteArray& data)
{
    const auto unarchiver = KeyedUnarchiver::unarchive(data, {className});
    if (!unarchiver)
        return std::nullopt;
    return fromUnarchiver(*unarchiver);
}

std::optional<QColor> ArchivedColor::fromUnarchiver(const KeyedUnarchiver& unarchiver)
{
    // Checked here as well because callers can pass their own unarchiver without going through
    // unarchive.
    if (unarchiver.className() != className)
        return std::nullopt;
    const auto red = unarchiver.decodeDouble(redKey);
    const auto green = unarchiver.decodeDouble(greenKey);
    const auto blue = unarchiver.decodeDouble(blueKey);
    const auto alpha = unarchiver.decodeDouble(alphaKey);
    // The name is not used, but it is read before failed() is asked, so a failure recorded while
    // reading it also refuses the colour.
    unarchiver.decodeString(colorSpaceKey);
    if (!red || !green || !blue || !alpha || unarchiver.failed())
        return std::nullopt;
    // Both ends count as inside, and NaN fails both comparisons, so it is refused like 1.01.
    const auto inRange = [](double v) { return v >= 0.0 && v <= 1.0; };
    if (!inRange(*red) || !inRange(*green) || !inRange(*blue) || !inRange(*alpha))
        return std::nullopt;
    return QColor::fromRgbF(static_cast<float>(*red), static_cast<float>(*green), static_cast<float>(*blue),
                            static_cast<float>(*alpha));
}
