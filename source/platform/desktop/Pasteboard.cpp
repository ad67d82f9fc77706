/*
 * Turns pasteboard items into MIME data and back, and builds the typed reads and writes on the
 * virtual items() and writeItems(). The write helpers wrap their value in items and leave storing,
 * and the error text, to the subclass. The read helpers ask items() anew on each call and pick
 * from what it answers. The two conversions share one text form for addresses, so that text made
 * from addresses can be recognised on the way back.
 */
#include "platform/desktop/Pasteboard.h"

#include "platform/desktop/EncodedImageMimeData.h"
#include "platform/desktop/PasteboardNamedStore.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHash>
#include <QMimeData>
#include <QPointer>

#include <algorithm>

namespace {
const QString gnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");

// mimeDataFor() writes this form and itemsFrom() compares with it, so a change here alters both.
// Local files appear as plain paths, other addresses in full.
QString textOfUrls(const QList<QUrl>& urls)
{
    QStringList lines;
    for (const QUrl& url : urls)
        lines << (url.isLocalFile() ? url.toLocalFile() : url.toString());
    return lines.join(QLatin1Char('\n'));
}

QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

Pasteboard* Pasteboard::named(const QString& name)
{
    static QHash<QString, QPointer<Pasteboard>> instances;
    // The QPointer turns null when the application object deletes its stores, so a later
    // application gets a new one. Without an application the answer is null.
    QPointer<Pasteboard>& instance = instances[name];
    if (!instance && qApp)
        instance = new PasteboardNamedStore(name, qApp);
    return instance;
}

QMimeData* Pasteboard::mimeDataFor(const QList<PasteboardItem>& items)
{
    const auto firstImage = std::find_if(items.cbegin(), items.cend(),
                                         [](const PasteboardItem& item) { return item.hasImage(); });
    // An image given as PNG is offered as those bytes, and decoded only when
    // someone asks for the picture.
    const bool encoded = firstImage != items.cend() && firstImage->hasEncodedImage();
    QMimeData* mime = encoded ? new EncodedImageMimeData(*firstImage) : new QMimeData;
    QStringList texts;
    QList<QUrl> urls;
    for (auto item = items.cbegin(); item != items.cend(); ++item) {
        if (item->hasText())
            texts << item->text();
        if (item->hasUrl())
            urls << item->url();
        // This compares iterators, not items: PasteboardItem's own comparison could decode
        // pictures. Later images are not offered as the picture, though their raw data still goes
        // in below.
        if (item == firstImage && !encoded) {
            mime->setImageData(item->image());
            // An item may bring its PNG already encoded.
            if (!item->data().contains(QStringLiteral("image/png")))
                mime->setData(QStringLiteral("image/png"), pngOf(item->image()));
        }
        // Raw data goes in after the picture, and for a type that two items share the later item's
        // bytes win.
        for (auto it = item->data().cbegin(); it != item->data().cend(); ++it)
            mime->setData(it.key(), it.value());
    }
    if (!urls.isEmpty()) {
        mime->setUrls(urls);
        // File managers paste files from this flavour.
        QStringList fileLines{QStringLiteral("copy")};
        for (const QUrl& url : urls) {
            if (url.isLocalFile())
                fileLines << QString::fromUtf8(url.toEncoded());
        }
        // The list starts with the "copy" line, so more than one line means at least one local
        // file. One file and one web address give two lines; a web address alone gives one, and
        // the flavour is left out.
        if (fileLines.size() > 1)
            mime->setData(gnomeCopiedFiles, fileLines.join(QLatin1Char('\n')).toUtf8());
    }
    if (!texts.isEmpty())
        mime->setText(texts.join(QLatin1Char('\n')));
    else if (!urls.isEmpty())
        mime->setText(textOfUrls(urls));
    return mime;
}

QList<PasteboardItem> Pasteboard::itemsFrom(const QMimeData* mime)
{
    QList<PasteboardItem> items;
    if (!mime)
        return items;
    for (const QUrl& url : mime->urls()) {
        if (url.isValid() && !url.isEmpty())
            items << PasteboardItem::fromUrl(url);
    }
    if (const auto* encoded = qobject_cast<const EncodedImageMimeData*>(mime)) {
        // Still undecoded, if nobody has asked for the picture yet.
        items << encoded->item();
    } else if (mime->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        if (!image.isNull())
            items << PasteboardItem::fromImage(image);
    }
    // A copied file /tmp/a arrives as an address with the text "/tmp/a"; the two match, and one
    // item results. Beside an image without addresses the joined text is empty, so a blank text is
    // dropped too.
    if (mime->hasText()) {
        const QString text = mime->text();
        // Addresses come with their text form for pasting into text fields; that
        // text is not an item of its own.
        if (items.isEmpty() || text.trimmed() != textOfUrls(mime->urls()))
            items << PasteboardItem::fromText(text);
    }
    return items;
}

bool Pasteboard::writeText(const QString& text)
{
    return writeItems({PasteboardItem::fromText(text)});
}

bool Pasteboard::writeUrl(const QUrl& url)
{
    return writeItems({PasteboardItem::fromUrl(url)});
}

// A named store takes exactly one item, so there a list of two addresses is refused as a whole.
bool Pasteboard::writeUrls(const QList<QUrl>& urls)
{
    QList<PasteboardItem> items;
    for (const QUrl& url : urls)
        items << PasteboardItem::fromUrl(url);
    return writeItems(items);
}

bool Pasteboard::writeImage(const QImage& image)
{
    return writeItems({PasteboardItem::fromImage(image)});
}

QString Pasteboard::text() const
{
    for (const PasteboardItem& item : items()) {
        if (item.hasText())
            return item.text();
    }
    return {};
}

QList<QUrl> Pasteboard::urls() const
{
    QList<QUrl> result;
    for (const PasteboardItem& item : items()) {
        if (item.hasUrl())
            result << item.url();
    }
    return result;
}

QImage Pasteboard::image() const
{
    for (const PasteboardItem& item : items()) {
        if (item.hasImage())
            return item.image();
    }
    return {};
}
