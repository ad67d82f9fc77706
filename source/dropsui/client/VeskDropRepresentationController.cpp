/*
 * Builds the clipboard content for a drop from the copy-content setting, writes it, and then
 * decides on a notice. processRepresentationForDrop() is the way in: it asks
 * defaultRepresentationForDrop() for an item, copies it if it holds something, and ends with the
 * link notice, the failure notice or neither. Building the item also changes the drop, as its
 * original file URL is set on the way.
 */
#include "dropsui/client/VeskDropRepresentationController.h"

#include "dropsui/client/DropClipboard.h"
#include "dropsui/client/DropLinkNotices.h"
#include "foundation/VeskPreferences.h"
#include "platform/Log.h"

#include <QFileInfo>

VeskDropRepresentationController& VeskDropRepresentationController::sharedController()
{
    static VeskDropRepresentationController instance;
    return instance;
}

PasteboardItem VeskDropRepresentationController::defaultRepresentationForDrop(const VSKDropRef& drop) const
{
    if (!drop)
        return {};
    const int type = VeskPreferences::copyContentType();
    const QUrl cacheFile = drop->prepareCacheURL();
    drop->setOriginalFileURL(cacheFile);
    Log::info(QStringLiteral(" dropurl %1").arg(cacheFile.toString()));

    QUrl link;
    // The numbers are those of VeskDropMenuManager::CopyContentType, so 4, the embed code, falls
    // to the default and gives an empty item.
    switch (type) {
    case 0:
        link = drop->shareURL();
        break;
    case 2:
        link = drop->directURL();
        break;
    case 3:
        link = drop->downloadURL();
        break;
    case 1:
        // A file that is not there would paste nothing.
        if (cacheFile.isLocalFile() && QFileInfo::exists(cacheFile.toLocalFile()))
            return PasteboardItem::fromUrl(cacheFile);
        Log::info(QStringLiteral("[drop management] no cached file to copy for %1").arg(drop->folderId()));
        return {};
    default:
        return {};
    }
    if (link.isEmpty())
        return {};
    return PasteboardItem::fromText(DropClipboard::decodedText(link));
}

bool VeskDropRepresentationController::processRepresentationForDrop(const VSKDropRef& drop) const
{
    if (!drop)
        return false;
    const PasteboardItem representation = defaultRepresentationForDrop(drop);
    bool copied = false;
    // An empty item is no failure: copied stays false and the link notice below can still be
    // shown.
    if (!representation.isEmpty()) {
        copied = DropClipboard::copyObjectToClipboard(representation);
        if (!copied) {
            DropLinkNotices::shared().copyFailed(
                QStringLiteral("The link of %1 did not reach the clipboard.").arg(drop->name()));
            return false;
        }
    }
    if (drop->contentType() == 1 && VeskPreferences::screenshotAction() == 2)
        return copied;
    DropLinkNotices::shared().linkUploadedForDrop(drop);
    return copied;
}
