/*
 * Pairs a colour with the name of its colour space and passes the pair to KeyedArchiver as a root
 * object. Both ways of reading a colour back return nullopt for every input.
 */
#include "ArchivedColor.h"

#include "KeyedArchiver.h"
#include "KeyedUnarchiver.h"

ArchivedColor::ArchivedColor(QColor color, QString colorSpace)
    : m_color(std::move(color)), m_colorSpace(std::move(colorSpace))
{
}

void ArchivedColor::encodeWithArchiver(KeyedArchiver& archiver) const
{
    Q_UNUSED(archiver);
}
QByteArray ArchivedColor::archive(const QColor& color, const QString& colorSpace)
{
    return KeyedArchiver::archivedData(ArchivedColor(color, colorSpace));
}
std::optional<QColor> ArchivedColor::unarchive(const QByteArray&)
{
    return std::nullopt;
}
std::optional<QColor> ArchivedColor::fromUnarchiver(const KeyedUnarchiver&)
{
    return std::nullopt;
}
