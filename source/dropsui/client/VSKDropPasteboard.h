#pragma once

#include "drops/VSKDrop.h"
#include "platform/desktop/PasteboardItem.h"

#include <QIcon>
#include <QStringList>
#include <QUrl>
#include <QVariant>

class Pasteboard;

// How a drop puts itself on a pasteboard or into a drag: its file and image once
// it is in the local cache, a promise of its file's type, and its link.
//
// Flavours (MIME types): "text/uri-list" the cache file, "image/png" the image
// read from it, PromisedFileContentType the MIME type of the drop's file (the
// file is written where it is dropped), "text/plain" the dragged link.
class VSKDropPasteboard
{
public:
    VSKDropPasteboard() = delete;

    static inline const QString FileURLType = QStringLiteral("text/uri-list");
    static inline const QString ImageType = QStringLiteral("image/png");
    static inline const QString PromisedFileContentType =
        QStringLiteral("application/x-kivra-promised-file-type");
    static inline const QString LinkType = QStringLiteral("text/plain");
    // The writing option of a promise.
    static constexpr int PromisedWritingOption = 1 << 9;

    // Cached: file, image, then the promise. Not cached: only the promise, and
    // updateDropCachingInfo() runs.
    static QStringList writableTypes(const VSKDropRef& drop);
    static int writingOptions(const QString& type);
    // The content of one flavour; an invalid value when it cannot be had.
    static QVariant propertyForType(const VSKDropRef& drop, const QString& type);
    // The direct link while Alt is held, else the share link.
    static QUrl draggedURL(const VSKDropRef& drop);
    static QUrl draggedURL(const VSKDropRef& drop, bool alternateHeld);
    // For an image drop that is not uploading: asks for a notice once the file
    // is cached and tells the user it is on its way.
    static void updateDropCachingInfo(const VSKDropRef& drop);

    // All flavours of writableTypes() as one item.
    static PasteboardItem pasteboardItem(const VSKDropRef& drop);
    // Replaces the pasteboard's contents with the drop; false (the pasteboard's
    // reason in `error`) when nothing was written, the contents left as they were.
    static bool writeToPasteboard(const VSKDropRef& drop, Pasteboard* pasteboard, QString* error = nullptr);

    // The icon of the file type; for web locations (".webloc", ".url") the
    // browser's.
    static QIcon iconForDrop(const VSKDropRef& drop);
};
