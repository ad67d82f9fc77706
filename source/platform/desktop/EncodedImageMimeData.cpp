#include "platform/desktop/EncodedImageMimeData.h"

namespace {
const QString kImageFormat = QStringLiteral("application/x-qt-image");
} // namespace

EncodedImageMimeData::EncodedImageMimeData(const PasteboardItem& item) : m_item(item) {}

bool EncodedImageMimeData::hasFormat(const QString& mimeType) const
{
    return mimeType == kImageFormat || QMimeData::hasFormat(mimeType);
}

QStringList EncodedImageMimeData::formats() const
{
    QStringList formats = QMimeData::formats();
    if (!formats.contains(kImageFormat))
        formats.prepend(kImageFormat);
    return formats;
}

QVariant EncodedImageMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (mimeType == kImageFormat)
        return m_item.image();
    return QMimeData::retrieveData(mimeType, type);
}
