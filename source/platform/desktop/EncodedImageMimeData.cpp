#include "platform/desktop/EncodedImageMimeData.h"

#include "platform/desktop/PngStripEncoder.h"

namespace {
const QString kImageFormat = QStringLiteral("application/x-qt-image");
const QString kPng = QStringLiteral("image/png");
} // namespace

EncodedImageMimeData::EncodedImageMimeData(const PasteboardItem& item) : m_item(item) {}

bool EncodedImageMimeData::hasFormat(const QString& mimeType) const
{
    return mimeType == kImageFormat || mimeType == kPng || QMimeData::hasFormat(mimeType);
}

QStringList EncodedImageMimeData::formats() const
{
    QStringList formats = QMimeData::formats();
    // Readers that take the first image type they know find PNG first.
    if (!formats.contains(kPng))
        formats.prepend(kPng);
    if (!formats.contains(kImageFormat))
        formats.prepend(kImageFormat);
    return formats;
}

QVariant EncodedImageMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (mimeType == kImageFormat)
        return m_item.image();
    if (mimeType == kPng && m_item.encodedType() != kPng) {
        // Decoded for this answer only: the picture is not kept beside the bytes.
        const QImage picture = QImage::fromData(m_item.encodedBytes());
        return picture.isNull() ? QByteArray() : PngStripEncoder::encode(picture, 1);
    }
    return QMimeData::retrieveData(mimeType, type);
}
