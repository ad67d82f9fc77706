#include "platform/desktop/PasteboardItem.h"

#include <QBuffer>
#include <QImageReader>

#include <mutex>

struct PasteboardItem::EncodedImage
{
    QByteArray png;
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

PasteboardItem PasteboardItem::fromPng(const QByteArray& png)
{
    QByteArray header = png;
    QBuffer buffer(&header);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    if (!reader.canRead() || reader.size().isEmpty())
        return {};
    PasteboardItem item;
    item.m_encoded = std::make_shared<EncodedImage>();
    item.m_encoded->png = png;
    item.m_data.insert(QStringLiteral("image/png"), png);
    return item;
}

const QImage& PasteboardItem::image() const
{
    if (!m_encoded)
        return m_image;
    EncodedImage& encoded = *m_encoded;
    std::call_once(encoded.decoding, [&encoded] { encoded.image = QImage::fromData(encoded.png, "PNG"); });
    return encoded.image;
}

bool PasteboardItem::operator==(const PasteboardItem& other) const
{
    return m_text == other.m_text && m_url == other.m_url && image() == other.image() &&
           m_data == other.m_data;
}
