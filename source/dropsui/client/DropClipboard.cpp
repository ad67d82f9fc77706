/*
 * Turns drops into link text, an embed frame or a GIF mail snippet and writes them to the general
 * pasteboard. Text, single items and drop links all funnel into copyObjectsToClipboard, which
 * posts the copy notification and does the write; the GIF copy writes to the pasteboard directly
 * and so posts nothing. False means nothing was written, and copyDropsToClipboard is the one that
 * also shows a notice, for success or for a failed write.
 */
#include "dropsui/client/DropClipboard.h"

#include "drops/URLEscaping.h"
#include "dropsui/client/DropLinkNotices.h"
#include "dropsui/client/VeskDropMenuManager.h"
#include "foundation/VeskPreferences.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/Pasteboard.h"

namespace {
// The mail snippet of a GIF; both placeholders are replaced by the drop's links.
const char* const gifSchemeCopyContent =
    R"(<a href="KivraDropShareURL"><img src="KivraDropSourceURL" alt="Shared with Kivra" style="max-width:100%;"></a>)";

// Compares class names through QObject::inherits, so subclasses match too; a null sender matches
// neither.
bool senderIsOneOf(const QObject* sender)
{
    return sender && (sender->inherits(DropClipboard::DropsListClassName) ||
                      sender->inherits(DropClipboard::AnnotateWindowClassName));
}

// Undoes double escaping: "a%2520b" becomes "a%20b", then "a b". A pass that yields no value keeps
// the text it was given.
QString decodedTwice(const QString& text)
{
    QString result = text;
    for (int i = 0; i < 2; ++i)
        result = URLEscaping::removingPercentEncoding(result).value_or(result);
    return result;
}
} // namespace

QString DropClipboard::decodedText(const QUrl& url)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    return URLEscaping::removingPercentEncoding(text).value_or(text);
}

bool DropClipboard::copyObjectsToClipboard(const QList<PasteboardItem>& items)
{
    if (items.isEmpty())
        return false;
    // Goes out before the pasteboard is even looked up, so observers must not take it as proof
    // that the write succeeded.
    NotificationCenter::defaultCenter().post(VeskPasteboardDidCopyLinkNotification);
    Pasteboard* pasteboard = Pasteboard::general();
    if (!pasteboard)
        return false;
    return pasteboard->writeItems(items);
}

bool DropClipboard::copyObjectToClipboard(const PasteboardItem& item)
{
    if (item.isEmpty())
        return false;
    return copyObjectsToClipboard({item});
}

bool DropClipboard::copyTextToClipboard(const QString& text)
{
    return copyObjectToClipboard(PasteboardItem::fromText(text));
}

bool DropClipboard::copyDropsToClipboard(const QList<VSKDropRef>& drops, const QObject* sender)
{
    const int type = VeskPreferences::copyContentType();
    QList<PasteboardItem> links;
    bool anyDirect = false;
    for (const VSKDropRef& drop : drops) {
        if (!drop)
            continue;
        // Types 0 and 1 give share links. With type 2 and another sender, a file drop takes the
        // direct link while a collection in the same list still takes its share link.
        const bool directRule = type != 0 && type != 1 && !senderIsOneOf(sender) && !drop->isCollection();
        if (directRule) {
            // A drop without a direct link is left out; it does not fall back to the share link.
            if (type != 2 || drop->directURL().isEmpty())
                continue;
            const QString direct = decodedTwice(drop->directURL().toString(QUrl::FullyEncoded));
            // Encoded once after the full decoding, so an address that arrived escaped twice does
            // not leave with doubled escapes.
            links << PasteboardItem::fromText(URLEscaping::addingPercentEncodingForURLQuery(direct));
            anyDirect = true;
        } else {
            const QString share = decodedText(drop->shareURL());
            if (!share.isEmpty())
                links << PasteboardItem::fromText(share);
        }
    }
    // Happens when the list is empty or every drop was skipped; the clipboard is untouched and no
    // notice appears.
    if (links.isEmpty())
        return false;
    if (!copyObjectsToClipboard(links)) {
        DropLinkNotices::shared().copyFailed(QStringLiteral("The clipboard did not take the link."));
        return false;
    }
    // One notice for the whole copy.
    VeskDropMenuManager::sharedManager().notifyLinkCopiedForDrops(drops, anyDirect ? 2 : 0);
    return true;
}

QString DropClipboard::embedCode(const QUrl& shareURL)
{
    const QString source =
        shareURL.toString(QUrl::FullyEncoded) + QStringLiteral("?branding=true&embed=true&title=true");
    // The "&" between the parameters becomes "&amp;" inside the attribute. With a single arg call,
    // percent escapes in the address are not taken for placeholders.
    return QStringLiteral(
               "<iframe src=\"%1\" width=\"575\" height=\"400\" style=\"border:none\" frameborder=\"0\" "
               "allowtransparency=\"true\" allowfullscreen=\"true\"></iframe>")
        .arg(source.toHtmlEscaped());
}

QString DropClipboard::gifMailSnippet(const QUrl& directURL, const QUrl& shareURL)
{
    QString html = QString::fromUtf8(gifSchemeCopyContent);
    html.replace(QStringLiteral("KivraDropSourceURL"),
                 directURL.toString(QUrl::FullyEncoded).toHtmlEscaped());
    html.replace(QStringLiteral("KivraDropShareURL"), shareURL.toString(QUrl::FullyEncoded).toHtmlEscaped());
    return html;
}

bool DropClipboard::copyGifToClipboard(const VSKDropRef& drop)
{
    if (!drop || drop->shareURL().isEmpty() || drop->directURL().isEmpty())
        return false;
    Pasteboard* pasteboard = Pasteboard::general();
    if (!pasteboard)
        return false;
    // Both forms go in one write, since a second write would replace the first.
    PasteboardItem html;
    html.setData(QStringLiteral("text/html"), gifMailSnippet(drop->directURL(), drop->shareURL()).toUtf8());
    return pasteboard->writeItems({html, PasteboardItem::fromText(embedCode(drop->shareURL()))});
}
