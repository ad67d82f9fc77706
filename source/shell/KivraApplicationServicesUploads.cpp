// The upload seams of the application's services: uploads running, cancelling
// them, the monitors, files dropped on the status item, one file for the
// support logs, the hand-over pasteboard, and the status item while uploads
// pack or wait for files.
#include "shell/KivraApplicationServices.h"

#include "foundation/KivraConstants.h"
#include "foundation/KivraNotificationNames.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/Pasteboard.h"
#include "service/ServiceAddresses.h"
#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"
#include "service/VeskSegmentEvent.h"
#include "service/WorkspaceLinks.h"
#include "shell/KivraDelegate.h"
#include "shell/VeskStatusItemController.h"
#include "shell/VeskSupportManager.h"
#include "upload/VeskPasteboardController.h"
#include "upload/VeskUploadController.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
// How long a share handed over to a Kivra that is still starting waits for
// the account's refresh.
constexpr int ConfirmationWaitMs = 60000;
} // namespace

bool KivraApplicationServices::isUploading() const
{
    return VeskUploadController::sharedController().isUploading();
}

void KivraApplicationServices::cancelAllUploads(std::function<void()> completion)
{
    VeskUploadController::sharedController().cancelAllUploadsWithCompletion(std::move(completion));
}

void KivraApplicationServices::startUploadMonitors()
{
    VeskUploadController::sharedController().startMonitors();
}

void KivraApplicationServices::stopUploadMonitors()
{
    VeskUploadController::sharedController().stopMonitors();
}

void KivraApplicationServices::uploadFiles(const QList<QUrl>& urls)
{
    VeskUploadController::sharedController().uploadFiles(
        urls,
        VeskSegmentEvent::eventDropCreatedWithUploadSource(KivraConstants::TrackUploadSourceDragAndDrop));
}

void KivraApplicationServices::uploadFileAndThen(const QString& path,
                                                 std::function<void(bool ok, QString shareLink)> completion)
{
    const VeskUploadRef upload = VeskUpload::uploadForFile(QUrl::fromLocalFile(path));
    upload->setMimeType(VeskUploadController::urlToMIME(upload->fileURL()));
    VeskUploadController::sharedController().createDropWithUpload(
        upload, VeskUploadController::CallbackWhenStored,
        [completion](VSKDropRef drop, std::optional<VSKError> error) {
            if (!completion)
                return;
            const bool ok = drop && !error;
            completion(ok, ok ? drop->shareURL().toString() : QString());
        });
}

void KivraApplicationServices::uploadFromPasteboard()
{
    const auto upload = [] {
        Pasteboard* handover = Pasteboard::named(Pasteboard::kivraPasteboardName);
        const qint64 taken = handover->changeCount();
        VeskPasteboardController::handlePasteboard(handover,
                                                   VeskSegmentEvent::eventDropCreatedWithUploadSource(
                                                       KivraConstants::TrackUploadSourceShareSheetExtension));
        // A handed-over item is taken once: a later upload command (from any
        // web page) finds nothing. An item handed over meanwhile stays.
        if (taken > 0 && handover->changeCount() == taken && !handover->items().isEmpty() &&
            handover->clearContents() < 0)
            Log::error(QStringLiteral("[URL scheme command] the handed-over item could not be cleared: %1")
                           .arg(handover->errorString()));
    };
    // kivrashare starts Kivra to hand a share over: until the restored
    // account's refresh says it is confirmed, the upload waits (at most 60 s:
    // a start on a busy machine may take a while to hear from the service).
    if (VeskAccountController::isConfirmationPending())
        Log::info(QStringLiteral("[URL scheme command] Upload from pasteboard waits for the account."));
    VeskAccountController::whenConfirmationIsKnown(QCoreApplication::instance(), ConfirmationWaitMs, upload);
}

void KivraApplicationServices::showIndeterminateUploadProgress()
{
    if (m_delegate && m_delegate->statusItemController())
        m_delegate->statusItemController()->showIndeterminateUploadProgress();
}

void KivraApplicationServices::setDefaultStatusItem()
{
    if (m_delegate && m_delegate->statusItemController())
        m_delegate->statusItemController()->setDefaultStatusItem();
}

void KivraApplicationServices::statusItemSetProcessingDone()
{
    if (m_delegate)
        m_delegate->statusItemSetProcessingDone();
}

void KivraApplicationServices::statusItemSetProcessingRecording()
{
    if (m_delegate)
        m_delegate->statusItemSetProcessingRecording();
}

void KivraApplicationServices::visitHelpCenter()
{
    WorkspaceLinks::openAddress(QUrl(ServiceAddresses::baseAddress() + QStringLiteral("/help")));
}

void KivraApplicationServices::sendLogsToSupport()
{
    VeskSupportManager::sharedManager().sendAppLogsToKivra(nullptr);
}
