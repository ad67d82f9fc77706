#pragma once

#include "drops/VSKDrop.h"
#include "platform/desktop/PasteboardItem.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

// Puts drops' links and snippets on the general pasteboard. Every write answers
// whether it reached the clipboard; callers tell the user only then.
class DropClipboard
{
public:
    DropClipboard() = delete;

    // Posted (no object) before each write of copyObjectsToClipboard.
    static inline const QString VeskPasteboardDidCopyLinkNotification =
        QStringLiteral("VeskPasteboardDidCopyLinkNotification");
    // Senders of these classes always get share links (see copyDropsToClipboard).
    static constexpr const char* DropsListClassName = "VeskDropsController";
    static constexpr const char* AnnotateWindowClassName = "AnnotateWindowController";

    // Nothing for an empty list; otherwise posts the notification and replaces
    // the general pasteboard's contents with one item per object (a write that
    // fails leaves them as they were).
    static bool copyObjectsToClipboard(const QList<PasteboardItem>& items);
    static bool copyObjectToClipboard(const PasteboardItem& item);
    static bool copyTextToClipboard(const QString& text);

    // One link per drop, chosen by the copy-content setting and the sender: the
    // direct link (copy-content type 2) for drops that are not collections when
    // the sender is neither a drops list nor an annotation window, the share
    // link otherwise (nothing for types 3 and above under the direct-link rule).
    // The link notice follows a successful write.
    static bool copyDropsToClipboard(const QList<VSKDropRef>& drops, const QObject* sender);
    // For a drop with a share and a direct link: the mail snippet as HTML and
    // the embed code as text.
    static bool copyGifToClipboard(const VSKDropRef& drop);

    // The iframe that embeds the share page; the address is escaped for the
    // attribute it sits in.
    static QString embedCode(const QUrl& shareURL);
    // The mail snippet of a GIF with both links filled in, escaped for HTML.
    static QString gifMailSnippet(const QUrl& directURL, const QUrl& shareURL);
    // The text of a link with percent escapes removed (the text unchanged when
    // it holds no valid escapes).
    static QString decodedText(const QUrl& url);
};
