/*
 * Builds pasteboard items and puts off decoding an image that came as bytes. fromEncodedImage()
 * looks at the header and keeps the bytes; image() decodes them on the first request and stores
 * the result in the state that copies share. Items made from pixels bypass that state and answer
 * their own image.
 */
#include "platform/desktop/PasteboardItem.h"

#include <QBuffer>
#include <QImageReader>

#include <mutex>

// The once_flag can be neither copied nor reset, so new bytes need a new EncodedImage.
struct PasteboardItem::EncodedImage
{
    QByteArray bytes;
    QString type;
    bool asUploaded = false;
    std::once_flag decoding;
    QImage image;
};

PasteboardItem PasteboardItem::fromText(const QString& text)
{
    PasteboardItem item;
    // An empty text is still a text.
    item.m_text = text.isNull() ? QStringLiteral("") : text;
    return item;
}

PasteboardItem PasteboardItem::fromUrl(const QUrl& url)
{
    PasteboardItem item;
    item.m_url = url;
    return item;
}

PasteboardItem PasteboardItem::fromImage(const QImage& image)
{
    PasteboardItem item;
    item.m_image = image;
    return item;
}

PasteboardItem PasteboardItem::fromEncodedImage(const QByteArray& bytes, bool asUploaded)
{
    QByteArray header = bytes;
    QBuffer buffer(&header);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    const QString type = format == "png"    ? QStringLiteral("image/png")
                         : format == "jpeg" ? QStringLiteral("image/jpeg")
                                            : QString();
    // The size is asked of the reader without decoding the picture, so damage further on in the
    // bytes goes unnoticed here.
    if (type.isEmpty() || !reader.canRead() || reader.size().isEmpty())
        return {};
    PasteboardItem item;
    item.m_encoded = std::make_shared<EncodedImage>();
    item.m_encoded->bytes = bytes;
    item.m_encoded->type = type;
    item.m_encoded->asUploaded = asUploaded;
    item.m_data.insert(type, bytes);
    return item;
}

const QImage& PasteboardItem::image() const
{
    if (!m_encoded)
        return m_image;
    EncodedImage& encoded = *m_encoded;
    // Threads that arrive during the decoding wait for it. Bytes that fail to decode leave a null
    // image, while hasImage() still answers true.
    std::call_once(encoded.decoding, [&encoded] { encoded.image = QImage::fromData(encoded.bytes); });
    return encoded.image;
}

QByteArray PasteboardItem::encodedBytes() const
{
    return m_encoded ? m_encoded->bytes : QByteArray();
}

QString PasteboardItem::encodedType() const
{
    return m_encoded ? m_encoded->type : QString();
}

bool PasteboardItem::isEncodedAsUploaded() const
{
    return m_encoded && m_encoded->asUploaded;
}

bool PasteboardItem::operator==(const PasteboardItem& other) const
{
    // Text and address are compared first, so encoded pictures are decoded only when both match.
    return m_text == other.m_text && m_url == other.m_url && image() == other.image() &&
           m_data == other.m_data;
}
