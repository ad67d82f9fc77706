/*
 * Offers one local file to the clipboard. The constructor stores the address forms at once and
 * notes a content type for a file within the size limit. formats and hasFormat then advertise that
 * type beside the stored ones, and retrieveData opens the file only when that type is asked for,
 * leaving other types to QMimeData.
 */
#include "DropContentMimeData.h"

#include "Log.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

DropContentMimeData::DropContentMimeData(const QString& filePath)
{
    const QFileInfo info(filePath);
    if (filePath.isEmpty() || !info.isFile() || !info.isReadable())
        return;
    m_path = info.absoluteFilePath();
    const QUrl url = QUrl::fromLocalFile(m_path);
    setUrls({url});
    setData(CopiedFilesType, QByteArrayLiteral("copy\n") + url.toEncoded());
    // A file of exactly 64 MiB still qualifies; one byte more leaves m_contentType empty, and the
    // three overrides then answer from QMimeData alone.
    if (info.size() <= MaxServedBytes) {
        const QString type = QMimeDatabase().mimeTypeForFile(info).name();
        // Texts and URI lists already have their own flavours.
        if (type != QStringLiteral("text/uri-list") && !type.startsWith(QStringLiteral("text/")))
            m_contentType = type;
    }
}

QStringList DropContentMimeData::formats() const
{
    QStringList types = QMimeData::formats();
    if (!m_contentType.isEmpty() && !types.contains(m_contentType))
        types << m_contentType;
    return types;
}

bool DropContentMimeData::hasFormat(const QString& mimeType) const
{
    return (!m_contentType.isEmpty() && mimeType == m_contentType) || QMimeData::hasFormat(mimeType);
}

QVariant DropContentMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (m_contentType.isEmpty() || mimeType != m_contentType)
        return QMimeData::retrieveData(mimeType, type);
    QFile file(m_path);
    // The size is checked again: the file may have grown since the copy.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxServedBytes) {
        Log::warning(
            QStringLiteral("[drop management] Content of %1 is no longer available to paste").arg(m_path));
        return {};
    }
    // Counted after the open and size checks, so a refused paste does not add to it.
    ++m_reads;
    return file.readAll();
}
