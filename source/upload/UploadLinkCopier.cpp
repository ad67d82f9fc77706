/*
 * Copies the link of a started upload automatically: start() registers one observer, whose handler
 * checks the drop, the preferences and the clipboard's state before it passes the drop on, and
 * stop() removes that observer.
 */
#include "UploadLinkCopier.h"

#include "Log.h"
#include "VeskDropRepresentationController.h"
#include "VeskPasteboardController.h"
#include "VeskPreferences.h"
#include "VeskUpload.h"

UploadLinkCopier& UploadLinkCopier::shared()
{
    static UploadLinkCopier copier;
    return copier;
}

void UploadLinkCopier::start()
{
    // A held token means the observer is registered; a second one would handle each upload twice.
    if (m_token)
        return;
    m_token = NotificationCenter::defaultCenter().addObserver(
        VeskUpload::StartedNotification, [](const Notification& notification) {
            const VeskUploadRef upload = notification.object.value<VeskUploadRef>();
            const VSKDropRef drop = upload ? upload->drop() : nullptr;
            if (!drop || drop->shareURL().isEmpty() || !VeskPreferences::shouldCopyLink() ||
                upload->ignoresPreference(QStringLiteral("copyLinkToClipboard")))
                return;
            if (VeskPasteboardController::userChangedPasteboardSinceUpload(upload.get())) {
                Log::info(
                    QStringLiteral("[drop management] clipboard changed since upload was queued, skipping "
                                   "automatic copy, url: %1")
                        .arg(drop->shareURL().toString()));
                return;
            }
            // The write is marked only when the call answers true, so a copy skipped above leaves
            // no mark.
            if (VeskDropRepresentationController::sharedController().processRepresentationForDrop(drop))
                VeskPasteboardController::markAutomaticPasteboardWrite();
        });
}

void UploadLinkCopier::stop()
{
    if (!m_token)
        return;
    NotificationCenter::defaultCenter().removeObserver(m_token);
    // Zero stands for no observer, so a later start() registers again.
    m_token = 0;
}
