#pragma once

#include "drops/VSKDrop.h"
#include "platform/desktop/PasteboardItem.h"
#include "upload/VeskUpload.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <optional>

class Pasteboard;
class QMimeData;
class QObject;
#include "service/VeskSegmentEvent.h"

// The application's one place for the general pasteboard. It writes drop links
// and a GIF's embed snippet, keeps the rule that a finished upload copies its
// link only when the user has not copied something else since the upload was
// queued, and turns what the user pastes or drops (files, images, text, data
// addresses of images) into uploads. Class-level only.
class VeskPasteboardController
{
public:
    static inline const QString DidCopyLinkNotification =
        QStringLiteral("VeskPasteboardDidCopyLinkNotification");
    static inline const QString UnsupportedFormatDomain =
        QStringLiteral("Kivra.PasteboardError.unsupportedFormat");
    static inline const QString NotValidText =
        QStringLiteral("The data you are trying to paste is not valid");
    // A drag's promised files: the file names (one a line) its source writes
    // into the upload cache folder.
    static inline const QString PromisedFileNamesMimeType =
        QStringLiteral("application/x-kivra-promised-file-names");

    // The kinds of content accepted, in the order they are tried.
    enum class Kind
    {
        FileURL,
        Image,
        PromisedFile,
        URL,
        PlainText,
        Data,
        None
    };
    static QStringList acceptablePasteboardTypes();
    // The first acceptable kind the items (and the drag, for promised files) offer.
    static Kind kindOf(const Pasteboard* pasteboard, const QMimeData* drag = nullptr);

    // ---- Writing
    static void copyDropToClipboard(const VSKDropRef& drop);
    // One link per drop, chosen by the copy-content setting and the sender (a
    // drops list or an annotation window always copies share links); the same
    // copy as the drops list's link actions.
    static void copyDropsToClipboard(const QList<VSKDropRef>& drops, const QObject* sender);
    // The HTML snippet and the embed code of a GIF drop.
    static void copyGifToClipboard(const VSKDropRef& drop);
    static void copyURLToClipboard(const QUrl& url);
    // Texts, addresses and images; one pasteboard item per object. Posts the
    // copy notification first; nothing for an empty list.
    static void copyObjectToClipboard(const QVariant& object);
    static void copyObjectsToClipboard(const QVariantList& objects);
    // One item of our own type (the annotator's graphics). Clears the
    // pasteboard and posts the copy notification first.
    static void copyItemToClipboard(const PasteboardItem& item);
    static Pasteboard* clearClipboard();
    static void markAutomaticPasteboardWrite();
    static qint64 lastAutomaticWrite();
    static bool userChangedPasteboardSinceUpload(const VeskUpload* upload);
    // "link_normal", "content", "link_direct", "link_download", "embed_code";
    // "content" for any other value.
    static QString copyContentTypeString(int copyContentType);

    // ---- Reading
    // The general pasteboard, for the menu, the shortcut and a paste in the
    // drops list. Needs a confirmed account; a refusal sounds the beep.
    static void uploadFromClipboard(const QString& eventSource, const std::optional<VeskSegmentEvent>& event);
    // A given pasteboard (the named hand-over pasteboard, the screenshot tool's).
    static bool handlePasteboard(Pasteboard* pasteboard, const std::optional<VeskSegmentEvent>& event,
                                 const QString& name = {});
    // What is dropped on the status item or the drops list.
    static bool handleDrag(const QMimeData* drag, const std::optional<VeskSegmentEvent>& event);
    // The common reader: true when the content was taken.
    static bool handlePasteboard(Pasteboard* pasteboard, const QMimeData* drag, const QString& name,
                                 const std::optional<VeskSegmentEvent>& event);
    // Uploads the first image the pasteboard holds.
    static void handlePasteboardImage(Pasteboard* pasteboard, const QString& name,
                                      const std::optional<VeskSegmentEvent>& event);
    // A placeholder drop for the pasteboard's image (nothing uploaded), or none.
    static VSKDropRef imageDropFromContentsOfPasteboard(Pasteboard* pasteboard, const QString& name = {});

    // The first image of the pasteboard encoded as the upload sends it (PNG
    // with full-resolution images on, else JPEG), with its extension; empty
    // bytes when there is none.
    struct EncodedImage
    {
        QByteArray bytes;
        QString extension;
    };
    static EncodedImage encodedImageFromPasteboard(const Pasteboard* pasteboard);
    // An item whose bytes are already encoded as the upload sends them (a
    // capture of ours) gives those bytes as they are.
    static EncodedImage encodeFirstImage(const QList<PasteboardItem>& items);
    // The format ("png", "jpg") in which a capture the screenshot tool hands
    // over for upload is encoded once, by the tool. Empty when the capture
    // stays on the clipboard as the user's picture (the link does not replace
    // it) and is not to be a JPEG there: the tool hands over a PNG then.
    static QString captureUploadFormat();
};
