/*
 * Derives a readable kind and a theme icon from a file name alone; the file need not exist, since
 * matching goes by extension. An empty kind means that the type is unknown.
 */
#include "dropsui/list/VeskDropKindInfo.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace {

QMimeType mimeTypeForName(const QString& fileName)
{
    static const QMimeDatabase database;
    return database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
}

} // namespace

QString VeskDropKindInfo::kindForFileName(const QString& fileName)
{
    // Lower case makes "CLIP.MP4" and "clip.mp4" the same kind.
    const QString extension = QFileInfo(fileName).suffix().toLower();
    // The three kinds the rows turn into "Recording" and "Screenshot" read the
    // same whatever the desktop's MIME comments say.
    if (extension == QLatin1String("mp4"))
        return QStringLiteral("MPEG-4 movie");
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        return QStringLiteral("JPEG image");
    if (extension == QLatin1String("png"))
        return QStringLiteral("PNG image");
    if (extension.isEmpty())
        return QString();
    const QMimeType type = mimeTypeForName(fileName);
    if (!type.isValid() || type.isDefault())
        return QString();
    return type.comment();
}

QIcon VeskDropKindInfo::iconForFileName(const QString& fileName)
{
    const QMimeType type = mimeTypeForName(fileName);
    // Goes from the exact icon to the general one, for a PNG "image-png" and then
    // "image-x-generic", since a theme may lack either. The result can still be null if the theme
    // has none of the three.
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    return icon;
}
