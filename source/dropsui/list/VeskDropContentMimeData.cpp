/*
 * Offers a local file to the clipboard as a URL and, when its type is known and it is small
 * enough, as raw bytes too. forFile() settles the type once; an empty type means address only, and
 * the three overrides then fall back to QMimeData. The bytes are read in retrieveData(), at the
 * time of the request.
 */
#include "dropsui/list/VeskDropContentMimeData.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

VeskDropContentMimeData* VeskDropContentMimeData::forFile(const QUrl& fileURL)
{
    if (!fileURL.isLocalFile())
        return nullptr;
    const QFileInfo info(fileURL.toLocalFile());
    if (!info.isFile() || !info.isReadable())
        return nullptr;
    QString type;
    if (info.size() <= MaxServedBytes) {
        // The type comes from the file name alone, without opening the file. The default type says
        // nothing about the content, so it is not offered.
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        if (mime.isValid() && !mime.isDefault())
            type = mime.name();
    }
    return new VeskDropContentMimeData(fileURL, type);
}

VeskDropContentMimeData::VeskDropContentMimeData(const QUrl& fileURL, const QString& contentType)
    : m_fileURL(fileURL), m_contentType(contentType)
{
    setUrls({fileURL});
}

QStringList VeskDropContentMimeData::formats() const
{
    QStringList formats = QMimeData::formats();
    if (!m_contentType.isEmpty() && !formats.contains(m_contentType))
        formats.append(m_contentType);
    return formats;
}

bool VeskDropContentMimeData::hasFormat(const QString& mimeType) const
{
    return (!m_contentType.isEmpty() && mimeType == m_contentType) || QMimeData::hasFormat(mimeType);
}

QVariant VeskDropContentMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (m_contentType.isEmpty() || mimeType != m_contentType)
        return QMimeData::retrieveData(mimeType, type);
    QFile file(m_fileURL.toLocalFile());
    // The size is checked again because the file may have grown since forFile().
    if (file.size() > MaxServedBytes || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
