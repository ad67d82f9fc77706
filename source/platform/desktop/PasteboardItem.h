#pragma once

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QString>
#include <QUrl>

#include <memory>

// One object on a pasteboard. An item carries one or more representations of the
// same thing: a text, an address (file or web), an image, and raw data under MIME
// types for flavours the other fields do not cover.
class PasteboardItem
{
public:
    PasteboardItem() = default;

    static PasteboardItem fromText(const QString& text);
    static PasteboardItem fromUrl(const QUrl& url);
    static PasteboardItem fromImage(const QImage& image);
    // An image given as PNG or JPEG bytes, which are also its "image/png" or
    // "image/jpeg" data. The picture is decoded when image() is first asked
    // for (once, on any thread), so the bytes can be offered before then. An
    // empty item when the bytes do not start a PNG or JPEG of some size.
    // asUploaded: the bytes are the file an upload of the image sends (a
    // capture of ours encoded as the upload encodes), so they go as they are.
    static PasteboardItem fromEncodedImage(const QByteArray& bytes, bool asUploaded = false);

    const QString& text() const { return m_text; }
    void setText(const QString& text) { m_text = text; }
    const QUrl& url() const { return m_url; }
    void setUrl(const QUrl& url) { m_url = url; }
    const QImage& image() const;
    void setImage(const QImage& image)
    {
        m_image = image;
        m_encoded.reset();
    }
    // The image was given encoded (fromEncodedImage), decoded yet or not.
    bool hasEncodedImage() const { return bool(m_encoded); }
    // Those bytes and their MIME type ("image/png", "image/jpeg"); empty for
    // an image given as pixels.
    QByteArray encodedBytes() const;
    QString encodedType() const;
    bool isEncodedAsUploaded() const;
    const QMap<QString, QByteArray>& data() const { return m_data; }
    void setData(const QString& mimeType, const QByteArray& bytes) { m_data.insert(mimeType, bytes); }

    bool hasText() const { return !m_text.isNull(); }
    bool hasUrl() const { return m_url.isValid() && !m_url.isEmpty(); }
    bool hasFileUrl() const { return hasUrl() && m_url.isLocalFile(); }
    bool hasImage() const { return !m_image.isNull() || m_encoded; }
    bool isEmpty() const { return !hasText() && !hasUrl() && !hasImage() && m_data.isEmpty(); }

    bool operator==(const PasteboardItem& other) const;

private:
    QString m_text;
    QUrl m_url;
    QImage m_image;
    struct EncodedImage;
    // Shared by the copies of the item, so the picture is decoded once for all.
    std::shared_ptr<EncodedImage> m_encoded;
    QMap<QString, QByteArray> m_data;
};
