/*
 * Turns clipboard and drag content into uploads, and puts links, text and images on the clipboard.
 * Reading meets in the four-argument handlePasteboard: itemsOf gathers the items, kindOf picks one
 * kind for the whole content, and the matching branch passes it on. Pictures go through
 * encodeFirstImage, which the other image methods use too. The shared state is
 * lastAutomaticWriteCount, the pasteboard change count last marked as not the user's;
 * userChangedPasteboardSinceUpload compares against it to decide whether the user has copied
 * something since.
 */
#include "upload/VeskPasteboardController.h"

#include "dropsui/client/DropClipboard.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/KivraConstants.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/images/ImageCache.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/desktop/UploadJpeg.h"
#include "service/VSKAPIv5.h"
#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"
#include "service/VeskSegmentEvent.h"
#include "upload/ClipboardImageReader.h"
#include "upload/ShareHandover.h"
#include "upload/UploadNotices.h"
#include "upload/VeskPasteboardPromiseURLHandler.h"
#include "upload/VeskUploadController.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>

#include <atomic>

namespace {
// Stays 0 until the first mark. Atomic, so it can be set and read from different threads without a
// lock.
std::atomic<qint64> lastAutomaticWriteCount{0};

// The pasteboard wins if both sources are given. With neither, the list is empty and kindOf
// answers Kind::None.
QList<PasteboardItem> itemsOf(const Pasteboard* pasteboard, const QMimeData* drag)
{
    if (pasteboard)
        return pasteboard->items();
    return drag ? Pasteboard::itemsFrom(drag) : QList<PasteboardItem>();
}

bool hasImageData(const PasteboardItem& item)
{
    if (item.hasImage())
        return true;
    // Checks type and size without decoding, so a true answer does not promise a readable picture;
    // encodeFirstImage finds that out later.
    for (auto it = item.data().cbegin(); it != item.data().cend(); ++it)
        if (it.key().startsWith(QStringLiteral("image/")) && !it.value().isEmpty())
            return true;
    return false;
}

// The image of an item as the upload reads it: its own bytes of a known image
// type first, else the decoded image.
QImage imageOf(const PasteboardItem& item)
{
    // An image given as PNG is decoded once, whoever asks.
    if (item.hasEncodedImage())
        return item.image();
    static const QStringList preferred{QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                       QStringLiteral("image/gif"), QStringLiteral("image/tiff")};
    // The order decides: an item offering both PNG and JPEG bytes is read from the PNG. Bytes that
    // do not decode are skipped and the next type gets its turn.
    for (const QString& type : preferred) {
        const QByteArray bytes = item.data().value(type);
        if (!bytes.isEmpty()) {
            const QImage image = QImage::fromData(bytes);
            if (!image.isNull())
                return image;
        }
    }
    for (auto it = item.data().cbegin(); it != item.data().cend(); ++it) {
        if (!it.key().startsWith(QStringLiteral("image/")))
            continue;
        const QImage image = QImage::fromData(it.value());
        if (!image.isNull())
            return image;
    }
    // The last resort may be null, in which case encodeFirstImage moves on to the next item.
    return item.image();
}

// Needs a scheme and a host, but accepts schemes other than http. A bare word has no scheme and a
// mailto address has no host, so both remain plain text.
bool isWebAddress(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty();
}

} // namespace

// Listed in the order in which kindOf tests the kinds; keep the two in step.
QStringList VeskPasteboardController::acceptablePasteboardTypes()
{
    return {QStringLiteral("text/uri-list;file"),
            QStringLiteral("image/*"),
            PromisedFileNamesMimeType,
            QStringLiteral("text/uri-list"),
            QStringLiteral("text/plain"),
            QStringLiteral("application/octet-stream")};
}

// The first test that any item passes decides for the whole content, so the order matters. Content
// with both a file address and a picture is a FileURL, and the file is uploaded rather than the
// picture. A promised file is recognised only in a drag.
VeskPasteboardController::Kind VeskPasteboardController::kindOf(const Pasteboard* pasteboard,
                                                                const QMimeData* drag)
{
    const QList<PasteboardItem> items = itemsOf(pasteboard, drag);
    const auto any = [&items](auto test) { return std::any_of(items.cbegin(), items.cend(), test); };
    if (any([](const PasteboardItem& item) { return item.hasFileUrl(); }))
        return Kind::FileURL;
    if (any(hasImageData))
        return Kind::Image;
    if (drag && drag->hasFormat(PromisedFileNamesMimeType))
        return Kind::PromisedFile;
    if (any([](const PasteboardItem& item) { return item.hasUrl(); }))
        return Kind::URL;
    if (any([](const PasteboardItem& item) { return item.hasText(); }))
        return Kind::PlainText;
    if (any([](const PasteboardItem& item) { return !item.data().isEmpty(); }))
        return Kind::Data;
    return Kind::None;
}

// ---- Writing

void VeskPasteboardController::copyObjectsToClipboard(const QVariantList& objects)
{
    // An empty list returns before anything is cleared, so it cannot wipe the clipboard. The write
    // is not marked as automatic here; a caller whose write should not count as the user's has to
    // call markAutomaticPasteboardWrite afterwards.
    if (objects.isEmpty())
        return;
    NotificationCenter::defaultCenter().post(DidCopyLinkNotification);
    QList<PasteboardItem> items;
    // Each object becomes its own item. Anything but a QUrl or QImage is written as its string
    // form, which is empty for a type that QVariant cannot convert.
    for (const QVariant& object : objects) {
        if (object.typeId() == QMetaType::QUrl)
            items << PasteboardItem::fromUrl(object.toUrl());
        else if (object.typeId() == QMetaType::QImage)
            items << PasteboardItem::fromImage(object.value<QImage>());
        else
            items << PasteboardItem::fromText(object.toString());
    }
    Pasteboard* general = Pasteboard::general();
    general->clearContents();
    if (!general->writeItems(items))
        Log::error(QStringLiteral("[pasteboard] could not write: %1").arg(general->errorString()));
}

void VeskPasteboardController::copyItemToClipboard(const PasteboardItem& item)
{
    Pasteboard* general = clearClipboard();
    // Posted before the write, so it goes out even if the write then fails.
    NotificationCenter::defaultCenter().post(DidCopyLinkNotification);
    if (!general->writeItems({item}))
        Log::error(QStringLiteral("[pasteboard] could not write: %1").arg(general->errorString()));
}

void VeskPasteboardController::copyObjectToClipboard(const QVariant& object)
{
    // A missing value is dropped here, which leaves the clipboard as it is instead of replacing it
    // with an empty text.
    if (!object.isValid() || object.isNull())
        return;
    copyObjectsToClipboard({object});
}

void VeskPasteboardController::copyURLToClipboard(const QUrl& url)
{
    if (url.isEmpty())
        return;
    copyObjectToClipboard(url);
}

void VeskPasteboardController::copyDropToClipboard(const VSKDropRef& drop)
{
    if (!drop || drop->shareURL().isEmpty())
        return;
    // Written as text, not as a QUrl, because fromPercentEncoding returns a string. The address is
    // fully encoded and then decoded once, so "my%20shot" is copied as "my shot".
    copyObjectToClipboard(QUrl::fromPercentEncoding(drop->shareURL().toString(QUrl::FullyEncoded).toUtf8()));
}

void VeskPasteboardController::copyDropsToClipboard(const QList<VSKDropRef>& drops, const QObject* sender)
{
    DropClipboard::copyDropsToClipboard(drops, sender);
}

void VeskPasteboardController::copyGifToClipboard(const VSKDropRef& drop)
{
    DropClipboard::copyGifToClipboard(drop);
}

Pasteboard* VeskPasteboardController::clearClipboard()
{
    Pasteboard* general = Pasteboard::general();
    general->clearContents();
    return general;
}

void VeskPasteboardController::markAutomaticPasteboardWrite()
{
    // Has to run after the write it covers, because it stores the count as it stands now and a
    // later write changes the count again.
    lastAutomaticWriteCount = Pasteboard::general()->changeCount();
}

qint64 VeskPasteboardController::lastAutomaticWrite()
{
    return lastAutomaticWriteCount.load();
}

// True only when the present count is neither the one recorded in the upload nor the last marked
// one. With 12 recorded and 13 marked, a count of 13 gives false and 14 gives true. An upload
// without a recorded count (0 or less) gives false.
bool VeskPasteboardController::userChangedPasteboardSinceUpload(const VeskUpload* upload)
{
    if (!upload || upload->pasteboardChangeCount() <= 0)
        return false;
    const qint64 now = Pasteboard::general()->changeCount();
    return now != lastAutomaticWriteCount.load() && now != upload->pasteboardChangeCount();
}

QString VeskPasteboardController::copyContentTypeString(int copyContentType)
{
    switch (copyContentType) {
    case 0:
        return QStringLiteral("link_normal");
    case 2:
        return QStringLiteral("link_direct");
    case 3:
        return QStringLiteral("link_download");
    case 4:
        return QStringLiteral("embed_code");
    // 1 has no case of its own and shares this answer with unknown values. It is also the value
    // that handlePasteboard and captureUploadFormat test for to see that no link will take the
    // clipboard's place.
    default:
        return QStringLiteral("content");
    }
}

// Yields bytes with their matching extension, PNG when the full-resolution preference is on and
// JPEG otherwise. Empty bytes mean failure, and callers have to test for them.
VeskPasteboardController::EncodedImage
VeskPasteboardController::encodeFirstImage(const QList<PasteboardItem>& items)
{
    const bool fullResolution = VeskPreferences::uploadFullResolutionImages();
    for (const PasteboardItem& item : items) {
        // Bytes already in the wanted format go out unchanged, which saves a second encoding. An
        // item encoded as JPEG does not match when PNG is wanted and is encoded anew.
        if (item.isEncodedAsUploaded() &&
            item.encodedType() == (fullResolution ? QLatin1String("image/png") : QLatin1String("image/jpeg")))
            return {item.encodedBytes(), fullResolution ? QStringLiteral("png") : QStringLiteral("jpg")};
        const QImage decoded = imageOf(item);
        // Only an item that does not decode is passed over. Once one decodes, a later failure ends
        // the search with an empty result instead of trying the next item.
        if (decoded.isNull())
            continue;
        // The picture at its own resolution, as the annotation export renders it.
        QImage image = ClipboardImageReader::read(decoded);
        if (image.isNull())
            return {};
        QByteArray bytes;
        if (fullResolution) {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            // A failed save may leave part of a file in the buffer; clearing it lets the check
            // below report the failure.
            if (!image.save(&buffer, "PNG"))
                bytes.clear();
        } else {
            bytes = UploadJpeg::encode(image);
        }
        if (bytes.isEmpty())
            return {};
        return {bytes, fullResolution ? QStringLiteral("png") : QStringLiteral("jpg")};
    }
    return {};
}

QString VeskPasteboardController::captureUploadFormat()
{
    // Tested first, so PNG wins even when a link is going to be copied. With the preference off,
    // the answer is "jpg" if a link is to follow and a null string if not.
    if (VeskPreferences::uploadFullResolutionImages())
        return QStringLiteral("png");
    // A JPEG only stands in for the picture on the clipboard while the link
    // is on its way to replace it.
    return VeskPreferences::copyContentType() != 1 && VeskPreferences::shouldCopyLink()
               ? QStringLiteral("jpg")
               : QString();
}

// ---- Reading

void VeskPasteboardController::uploadFromClipboard(const QString& eventSource,
                                                   const std::optional<VeskSegmentEvent>& event)
{
    const auto account = VeskAccountController::sharedController().account();
    if (!account || !account->confirmed()) {
        // Without an account the link stays empty. Otherwise "dashboard" in the account's web
        // address gives way to the settings path: with organization id 7 it becomes
        // "organizations/7/account/settings".
        QString link = account ? account->webURL() : QString();
        link.replace(QStringLiteral("dashboard"), QStringLiteral("organizations/%1/account/settings")
                                                      .arg(VeskPreferences::currentOrganizationId()));
        UploadNotices::error(QStringLiteral("Could not upload file"),
                             QStringLiteral("Please confirm your email before uploading a file."), link);
        return;
    }
    if (!handlePasteboard(Pasteboard::general(), event, {}))
        QApplication::beep();
    // Tracked even when nothing was taken, so the figure stands for attempts, not uploads.
    AnalyticsReporter::shared().trackEvent(KivraConstants::TrackIdUploadFromPastboard, {}, eventSource);
}

bool VeskPasteboardController::handlePasteboard(Pasteboard* pasteboard,
                                                const std::optional<VeskSegmentEvent>& event,
                                                const QString& name)
{
    // The overload called here takes the name before the event, the reverse of this one's order.
    return handlePasteboard(pasteboard, nullptr, name, event);
}

bool VeskPasteboardController::handleDrag(const QMimeData* drag, const std::optional<VeskSegmentEvent>& event)
{
    AnalyticsReporter::shared().trackEvent(KivraConstants::TrackIdDragAndDropFile, {},
                                           KivraConstants::TrackCampaignMediumIcon);
    return handlePasteboard(nullptr, drag, {}, event);
}

namespace {
// File addresses taken from a pasteboard. Those handed over through a named
// pasteboard must lie inside its hand-over folder; any other refuses them all.
std::optional<QList<QUrl>> fileURLsOf(const Pasteboard* pasteboard, const QList<PasteboardItem>& items)
{
    QList<QUrl> urls;
    for (const PasteboardItem& item : items)
        if (item.hasFileUrl())
            urls << item.url();
    // Drags and the general pasteboard have no hand-over folder to be held to, so their addresses
    // pass as they are.
    if (!pasteboard || pasteboard == Pasteboard::general())
        return urls;
    const QString handover = QFileInfo(pasteboard->handoverFolder()).canonicalFilePath();
    for (const QUrl& url : std::as_const(urls)) {
        // The canonical path follows links, so a link inside the folder that leads out is refused.
        // A file that no longer exists has an empty path and is refused as well.
        const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
        if (handover.isEmpty() || path.isEmpty() || !path.startsWith(handover + QLatin1Char('/'))) {
            Log::error(QStringLiteral("[pasteboard] refused a file outside the hand-over folder: %1")
                           .arg(url.toString()));
            return std::nullopt;
        }
    }
    return urls;
}
} // namespace

// Answers whether the content was taken on, not whether an upload succeeded, since uploads end
// later. A branch refuses by leaving taken false, and the one check after the switch shows the
// notice.
bool VeskPasteboardController::handlePasteboard(Pasteboard* pasteboard, const QMimeData* drag,
                                                const QString& name,
                                                const std::optional<VeskSegmentEvent>& event)
{
    const QList<PasteboardItem> items = itemsOf(pasteboard, drag);
    const Kind kind = kindOf(pasteboard, drag);
    bool taken = false;
    switch (kind) {
    case Kind::FileURL: {
        const auto urls = fileURLsOf(pasteboard, items);
        if (urls) {
            // Copies handed over through a named pasteboard go once uploaded.
            std::function<void()> whenEnded;
            // For drags and the general pasteboard whenEnded stays empty: those files were not
            // handed over as copies and must survive the upload.
            if (pasteboard && pasteboard != Pasteboard::general()) {
                const QStringList entries = ShareHandover::entriesFor(pasteboard->handoverFolder(), *urls);
                if (!entries.isEmpty())
                    whenEnded = [entries] { ShareHandover::remove(entries); };
            }
            VeskUploadController::sharedController().uploadFiles(*urls, event, std::move(whenEnded));
            taken = true;
        }
        break;
    }
    case Kind::Image: {
        // Decoding and encoding a screen-sized picture takes a while: off the
        // main thread, which meanwhile serves the clipboard it came from.
        Dispatch::background([items, name, event] {
            QElapsedTimer clock;
            clock.start();
            // Works on items captured by value, so the clipboard may change meanwhile without
            // affecting this upload.
            const EncodedImage encoded = encodeFirstImage(items);
            const qint64 encodingMs = clock.elapsed();
            Dispatch::onMainThread([encoded, name, event, encodingMs] {
                // The caller is answered true without waiting for the encoding, so a failure at
                // this point can only be logged.
                if (encoded.bytes.isEmpty()) {
                    Log::error(QStringLiteral("Cannot upload image, data is empty."));
                    return;
                }
                Log::info(QStringLiteral("[upload] the image's %1 file (%2 kB) was ready in %3 ms")
                              .arg(encoded.extension)
                              .arg(encoded.bytes.size() / 1024)
                              .arg(encodingMs));
                VeskUploadController::sharedController().uploadImageWithData(encoded.bytes, encoded.extension,
                                                                             name, event);
            });
        });
        taken = true;
        break;
    }
    case Kind::PromisedFile:
        // The drag is not null here, because kindOf answers PromisedFile only when there is one.
        taken = VeskPasteboardPromiseURLHandler::sharedHandler().handleURLForDraggingInfo(drag, event);
        break;
    case Kind::URL:
        taken = true;
        break;
    case Kind::PlainText: {
        QString text;
        // Only the first item with text is used; text in later items is ignored.
        for (const PasteboardItem& item : items)
            if (item.hasText()) {
                text = item.text();
                break;
            }
        // A web address given as text is not uploaded: taken stays false and the refusal notice
        // follows.
        if (isWebAddress(text))
            break;
        const QString png = QStringLiteral("data:image/png;base64,");
        const QString jpg = QStringLiteral("data:image/jpg;base64,");
        if (text.startsWith(png) || text.startsWith(jpg)) {
            const QString extension = text.startsWith(png) ? QStringLiteral("png") : QStringLiteral("jpg");
            // Both prefixes are 22 characters long, so the size of the PNG one cuts off either.
            // Decoding aborts at an invalid character instead of skipping it, so damaged data
            // gives no upload.
            const auto decoded = QByteArray::fromBase64Encoding(text.mid(png.size()).trimmed().toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (decoded && !decoded.decoded.isEmpty()) {
                VeskUploadController::sharedController().uploadImageWithData(decoded.decoded, extension,
                                                                             QString(), event);
                taken = true;
            }
            // Text that begins like an encoded image but does not decode is refused, rather than
            // falling through to uploadText as a run of base64.
            break;
        }
        if (!text.isEmpty()) {
            VeskUploadController::sharedController().uploadText(text, event);
            taken = true;
            break;
        }
        // Reached only when the text is empty; the error is tracked and the content refused.
        AnalyticsReporter::shared().trackError({UnsupportedFormatDomain, 1, QString()},
                                               {{QStringLiteral("type"), QStringLiteral("text/plain")}});
        break;
    }
    case Kind::Data:
    case Kind::None:
        break;
    }

    if (!taken) {
        // A refused paste leaves the user's clipboard as it was.
        UploadNotices::error(QString(), NotValidText);
        return false;
    }
    // What the clipboard holds (the user's content, or a capture's image) stays
    // there until the link replaces it: it only stops counting as the user's,
    // so that the link may take its place.
    if (VeskPreferences::copyContentType() != 1 && VeskPreferences::shouldCopyLink())
        markAutomaticPasteboardWrite();
    return true;
}

VeskPasteboardController::EncodedImage
VeskPasteboardController::encodedImageFromPasteboard(const Pasteboard* pasteboard)
{
    // A null pasteboard gives the same empty result as one without a picture, so callers have one
    // case to test.
    return pasteboard ? encodeFirstImage(pasteboard->items()) : EncodedImage{};
}

void VeskPasteboardController::handlePasteboardImage(Pasteboard* pasteboard, const QString& name,
                                                     const std::optional<VeskSegmentEvent>& event)
{
    // Encodes on the calling thread and waits, unlike the image branch of handlePasteboard. It
    // shows no notice and marks no write.
    const EncodedImage encoded = encodedImageFromPasteboard(pasteboard);
    if (encoded.bytes.isEmpty()) {
        Log::error(QStringLiteral("Cannot upload image, data is empty."));
        return;
    }
    VeskUploadController::sharedController().uploadImageWithData(encoded.bytes, encoded.extension, name,
                                                                 event);
}

VSKDropRef VeskPasteboardController::imageDropFromContentsOfPasteboard(Pasteboard* pasteboard,
                                                                       const QString& name)
{
    // Content that also holds a file address counts as FileURL, so it gives no drop even though a
    // picture is there.
    if (!pasteboard || kindOf(pasteboard) != Kind::Image)
        return nullptr;
    QString dropName = name.trimmed().isEmpty()
                           ? VeskUpload::filenameWithType(QStringLiteral("Image"), QStringLiteral("png"))
                           : QStringLiteral("%1.png").arg(name);
    // Encoding comes before the drop is made, so a failure leaves neither a drop nor a cache entry
    // behind.
    const EncodedImage encoded = encodedImageFromPasteboard(pasteboard);
    if (encoded.bytes.isEmpty())
        return nullptr;
    // The drop gets a uuid, a name and a content type but no bytes; the picture goes to
    // ImageCache. It is decoded from the encoded bytes, so a JPEG's losses already show.
    VSKDropRef drop = VSKDrop::create();
    drop->setUuid(VSKAPIv5::generateUUID());
    // The drops list and the editor show the picture before any upload exists.
    ImageCache::shared().setImage(QImage::fromData(encoded.bytes), drop->folderId());
    if (!VeskPreferences::uploadFullResolutionImages())
        dropName.replace(QStringLiteral("png"), QStringLiteral("jpg"));
    drop->setName(dropName);
    drop->setContentType(VeskUpload::ContentImage);
    return drop;
}
