/*
 * Turns a drop into clipboard or drag data in several formats. pasteboardItem() asks
 * writableTypes() which file formats apply, fetches each value through propertyForType() and adds
 * the link as text; writeToPasteboard() hands the finished item over. Asking for the types has
 * side effects: for an image that is not cached it can show a notice and request a later one.
 */
#include "dropsui/client/VSKDropPasteboard.h"

#include "drops/URLEscaping.h"
#include "dropsui/client/DropLinkNotices.h"
#include "foundation/URLs.h"
#include "platform/desktop/Pasteboard.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QMimeDatabase>

namespace {
QUrl cacheFile(const VSKDropRef& drop)
{
    const QUrl local = drop->localURL();
    return local.isEmpty() ? drop->prepareCacheURL() : local;
}

// The link as text, decoded first so that it is encoded exactly once.
QString linkText(const QUrl& url)
{
    // When the text cannot be decoded it is encoded as it stands, so the link is not lost.
    const QString text = url.toString(QUrl::FullyEncoded);
    return URLEscaping::addingPercentEncodingForURLQuery(
        URLEscaping::removingPercentEncoding(text).value_or(text));
}
} // namespace

QStringList VSKDropPasteboard::writableTypes(const VSKDropRef& drop)
{
    QStringList types;
    if (drop->isCached())
        types << FileURLType << ImageType;
    else
        updateDropCachingInfo(drop);
    types << PromisedFileContentType;
    return types;
}

int VSKDropPasteboard::writingOptions(const QString& type)
{
    return type == PromisedFileContentType ? PromisedWritingOption : 0;
}

QVariant VSKDropPasteboard::propertyForType(const VSKDropRef& drop, const QString& type)
{
    if (type == PromisedFileContentType) {
        const QString extension = URLs::pathExtension(drop->name());
        // The lookup sees only the extension, so the rest of the name cannot sway it: "clip.png"
        // is asked as "x.png" and gives image/png. No extension or no match gives the general
        // binary type.
        const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("x.") + extension);
        return extension.isEmpty() || types.isEmpty() ? QStringLiteral("application/octet-stream")
                                                      : types.constFirst().name();
    }
    if (type == FileURLType)
        return cacheFile(drop);
    if (type == ImageType) {
        QImageReader reader(cacheFile(drop).toLocalFile());
        // Decodes the whole image now. A file that is no readable image gives an invalid value,
        // which pasteboardItem() leaves out.
        const QImage image = reader.read();
        return image.isNull() ? QVariant() : QVariant(image);
    }
    return linkText(draggedURL(drop));
}

QUrl VSKDropPasteboard::draggedURL(const VSKDropRef& drop)
{
    // Alt is read at the moment of the call, so two calls for one drop can give different links.
    return draggedURL(drop, QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier));
}

QUrl VSKDropPasteboard::draggedURL(const VSKDropRef& drop, bool alternateHeld)
{
    return alternateHeld ? drop->directURL() : drop->shareURL();
}

void VSKDropPasteboard::updateDropCachingInfo(const VSKDropRef& drop)
{
    if (!drop->isImage() || drop->uploading())
        return;
    drop->setShouldShowNotificationWhenCacheFinish(true);
    DropLinkNotices::shared().notify(
        QStringLiteral("This content is downloading"),
        QStringLiteral(
            "So you can direct drag it anywhere you like. We'll let you know as soon as it's ready!"));
}

PasteboardItem VSKDropPasteboard::pasteboardItem(const VSKDropRef& drop)
{
    PasteboardItem item;
    for (const QString& type : writableTypes(drop)) {
        const QVariant value = propertyForType(drop, type);
        if (type == FileURLType)
            item.setUrl(value.toUrl());
        else if (type == ImageType && value.isValid())
            item.setImage(value.value<QImage>());
        else if (type == PromisedFileContentType)
            item.setData(type, value.toString().toUtf8());
    }
    // writableTypes() does not list LinkType, so the link is fetched separately here.
    const QString link = propertyForType(drop, LinkType).toString();
    if (!link.isEmpty())
        item.setText(link);
    return item;
}

bool VSKDropPasteboard::writeToPasteboard(const VSKDropRef& drop, Pasteboard* pasteboard, QString* error)
{
    if (!pasteboard) {
        if (error)
            *error = QStringLiteral("no pasteboard");
        return false;
    }
    // Built only after the check for a null pasteboard, so a call that cannot write shows no
    // download notice.
    const PasteboardItem item = pasteboardItem(drop);
    if (pasteboard->writeItems({item}))
        return true;
    if (error)
        *error = pasteboard->errorString();
    return false;
}

QIcon VSKDropPasteboard::iconForDrop(const VSKDropRef& drop)
{
    const QString extension = URLs::pathExtension(drop->name()).toLower();
    if (extension == QStringLiteral("webloc") || extension == QStringLiteral("url"))
        return QIcon::fromTheme(QStringLiteral("web-browser"), QIcon::fromTheme(QStringLiteral("text-html")));
    // Matching by extension needs no file on disk. When the theme lacks the type's own icon, the
    // generic one is used.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(drop->name(), QMimeDatabase::MatchExtension);
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
}
