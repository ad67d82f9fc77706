#include "platform/desktop/PasteboardItem.h"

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

bool PasteboardItem::operator==(const PasteboardItem& other) const
{
    return m_text == other.m_text && m_url == other.m_url && m_image == other.m_image &&
           m_data == other.m_data;
}
