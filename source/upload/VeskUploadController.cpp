/*
 * Keeps the list of running uploads and does the work that concerns it as a whole: overall
 * progress, failure notices, cancelling and the screenshot monitor. addUpload connects a record's
 * signals to the controller, so a record that becomes completed, failed or cancelled leaves the
 * list by itself and the progress is worked out again. A failure is staged for a retry before the
 * user is told. Cancelling walks a copy of the list, and a record without a drop is noted in
 * m_cancelledBeforeCreation, which the creation callbacks consult. The list and the records'
 * states belong to the main thread.
 */
#include "upload/VeskUploadController.h"
#include "upload/VeskAutoUploadController.h"

#include "foundation/VeskPreferences.h"
#include "foundation/ui/windows/DialogPresenter.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/desktop/Pasteboard.h"
#include "service/VSKAPIClient.h"
#include "service/VSKAPIv5.h"
#include "service/VeskAccountController.h"
#include "upload/BrandedUploadFileNaming.h"
#include "upload/UploadNotices.h"
#include "upload/UploadPipelineServices.h"
#include "upload/UploadRefusal.h"
#include "upload/VeskAutouploadMonitor.h"
#include "upload/VeskChooseFromDiskController.h"
#include "upload/VeskFailedUploadController.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/StatusItemServices.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <cmath>
#include <memory>

namespace {
// Set once at start-up on the main thread, read there.
VeskUploadController::MediaCheck& mediaCheck()
{
    // A function-local static exists from the first call on, so the check can be installed before
    // the controller is made.
    static VeskUploadController::MediaCheck check;
    return check;
}
} // namespace

VeskUploadController& VeskUploadController::sharedController()
{
    static VeskUploadController* controller = [] {
        auto* made = new VeskUploadController; // lives until exit
        // The first caller may be on another thread. A QObject belongs to the thread that made it,
        // so the controller is handed to the application's thread, where its queued calls and
        // timers must run.
        if (QCoreApplication::instance() && made->thread() != QCoreApplication::instance()->thread())
            made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    return *controller;
}

void VeskUploadController::setMediaCheck(MediaCheck check)
{
    mediaCheck() = std::move(check);
}

VeskUploadController::VeskUploadController()
{
    BrandedUploadFileNaming::installOnce();
    VSKAPIClient::setServices(std::make_shared<UploadPipelineServices>());
    VeskFailedUploadController::sharedController();
    // The monitor starts last, once file naming, the client's services and the failed-upload store
    // are set up.
    startMonitors();
}

// ---- List and progress

void VeskUploadController::addUpload(const VeskUploadRef& upload)
{
    // The connection lives as long as the record, so a strong reference inside the lambda would
    // make the record keep itself alive. The weak one lets it go when its last owner does.
    std::weak_ptr<VeskUpload> weak = upload;
    connect(upload.get(), &VeskUpload::stateChanged, this, [this, weak](qint64 state) {
        if (auto record = weak.lock())
            onStateChanged(record, state);
    });
    connect(upload.get(), &VeskUpload::progressChanged, this, [this] { updateUploadProgress(); });
    m_uploads.append(upload);
    upload->setPasteboardChangeCount(Pasteboard::general() ? Pasteboard::general()->changeCount() : 0);
    // Set after the signals are connected and the record is listed. onStateChanged ignores this
    // state, as it ends nothing.
    upload->setState(VeskUpload::StateInitiated);
    updateUploadProgress();
}

void VeskUploadController::removeUpload(const VeskUploadRef& upload)
{
    // Cuts the record's links to the controller first, so later state or progress signals from it
    // cannot touch the list again.
    disconnect(upload.get(), nullptr, this, nullptr);
    m_uploads.removeAll(upload);
    updateUploadProgress();
}

void VeskUploadController::onStateChanged(const VeskUploadRef& upload, qint64 state)
{
    // These three states end an upload. A record put into StateNone stays listed, so code that
    // uses that state must call removeUpload itself.
    if (state == VeskUpload::StateCompleted || state == VeskUpload::StateFailed ||
        state == VeskUpload::StateCancelled)
        removeUpload(upload);
}

// Weighs uploads by size: the bytes written by the listed records over their total bytes. With 25
// of 100 and 50 of 300 written, the result is 75 / 400 = 0.1875. A finished record takes its bytes
// out of both sums, so the value can fall as well as rise.
void VeskUploadController::updateUploadProgress()
{
    if (m_uploads.isEmpty()) {
        setUploadProgress(0);
        return;
    }
    qint64 written = 0;
    qint64 total = 0;
    for (const VeskUploadRef& upload : std::as_const(m_uploads)) {
        written += upload->bytesWritten();
        total += upload->totalBytes();
    }
    const float quotient = static_cast<float>(written) / static_cast<float>(total);
    // isUploading() tests for a value above 0, so a list that is not empty must not report 0.
    // Nothing written yet gives 0, and sizes still unknown give 0 / 0, which is NaN; both become
    // 0.00001.
    setUploadProgress(quotient == 0 || std::isnan(quotient) ? 0.00001 : static_cast<double>(quotient));
}

void VeskUploadController::setUploadProgress(double progress)
{
    // An exact comparison is enough here: it only keeps listeners from being signalled again for
    // an unchanged value.
    if (progress == m_uploadProgress)
        return;
    m_uploadProgress = progress;
    emit uploadProgressChanged(progress);
}

// ---- Account and failures

bool VeskUploadController::checkForValidAccount()
{
    if (VeskAccountController::hasValidAccount())
        return true;
    const QUrl site(VSKAPIv5::shared().baseURL());
    // The notice links to the dashboard on whichever host the API uses, so the base address is
    // copied and only its path replaced.
    QUrl dashboard = site;
    dashboard.setPath(QStringLiteral("/dashboard"));
    UploadNotices::error(
        QStringLiteral("Upload Failed"),
        QStringLiteral("Authentication required. Try signing in again or confirming your email "
                       "with %1 account settings.")
            .arg(site.host()),
        dashboard.toString());
    return false;
}

void VeskUploadController::addToFailedUpload(const VeskUploadRef& upload, const VSKDropRef& drop,
                                             const std::optional<VSKError>& error)
{
    // A refused file is no failed upload to retry: nothing marks it so.
    if (drop && !(error && UploadRefusal::of(*error)))
        drop->setIsFailedUpload(true);
    // Drop and error are filled in before the state changes, so whoever reacts to StateFailed
    // finds them. That state also takes the record off the running list.
    upload->setDrop(drop);
    upload->setError(error);
    upload->setIsUpdate(true);
    upload->setState(VeskUpload::StateFailed);
    // Staged before the user is told, so the record is already in the retry store when a notice
    // offers the retry.
    VeskFailedUploadController::sharedController().addFailedUpload(upload);
    uploadDidFail(upload);
    NotificationCenter::defaultCenter().postOnMainThread(FailedDropsUpdatedNotification);
}

// Tells the user about a failure in at most one way: not at all for a cancellation, by the editor
// window if that window reports it, in the service's words for a refusal, and otherwise with a
// notice tied to the record. Without a valid account it does nothing.
void VeskUploadController::uploadDidFail(const VeskUploadRef& upload)
{
    if (!VeskAccountController::hasValidAccount())
        return;
    const std::optional<VSKError> error = upload->error();
    const QString title = error && !error->title().isEmpty()
                              ? error->title()
                              : QStringLiteral("Upload failed. Click to retry.");
    const QString message = error && !error->message().isEmpty()
                                ? error->message()
                                : QStringLiteral("An unknown error occurred.");
    // Written before the cancellation test, so cancellations reach the log although no notice
    // follows.
    Log::error(QStringLiteral("[upload controller] uploadDidFail: %1 - %2").arg(title, message));
    if (isCancellation(error))
        return;
    if (upload->isFailureToldByWindow()) {
        // The editor window whose save this was says so itself: one message.
        Log::info(QStringLiteral("[upload controller] the failure is told by its window: %1")
                      .arg(upload->filename()));
    } else if (const auto refusal = error ? UploadRefusal::of(*error) : std::nullopt) {
        // Sending the file again cannot change a refusal: no Retry, and one
        // message only, in the service's words.
        if (!refusal->isShownByTheClient())
            UploadNotices::error(refusal->text(), QString());
    } else {
        UploadNotices::uploadError(title, message, upload.get());
    }
    // Failures told by a window and refusals are reported here too; only the name decides.
    // "shot.png" is reported, while ".png" or an empty name is not.
    if (error && !upload->filename().isEmpty() && !upload->filename().startsWith(QLatin1Char('.')))
        VSKError::sendVSKError(*error, VSKError::location(__FILE__, __func__, __LINE__));
}

void VeskUploadController::retryLastUpload()
{
    VeskFailedUploadController::sharedController().processUploadRetryQueue();
}

bool VeskUploadController::isCancellation(const std::optional<VSKError>& error)
{
    if (!error)
        return false;
    // Domain and code must both match, since the same number can mean something else in another
    // domain.
    const auto cancelled = [](const QString& domain, qint64 code) {
        return (domain == PlatformError::UrlDomain && code == PlatformError::UrlCancelled) ||
               (domain == QStringLiteral("Kivra.MultipartUploadError.cancelled") && code == 5);
    };
    if (cancelled(error->domain(), error->code()))
        return true;
    // A cancellation may come wrapped in a service error, so the inner error gets the same test.
    const std::optional<PlatformError> inner = error->error();
    return inner && cancelled(inner->domain, inner->code);
}

// ---- Cancelling

void VeskUploadController::cancelUploadForDrop(const VSKDropRef& drop)
{
    if (!drop)
        return;
    // Setting the state below removes the record from m_uploads through onStateChanged. Walking a
    // copy keeps the loop and its reference valid.
    for (const VeskUploadRef& upload : QList<VeskUploadRef>(m_uploads)) {
        const VSKDropRef own = upload->drop();
        // A record still waiting for its drop is known by its uuid (its row
        // in the drops list stands for the drop to come).
        const bool waitingForDrop = !own && !upload->uuid().isEmpty() && upload->uuid() == drop->uuid();
        if (waitingForDrop ||
            (own && (own == drop || own->isEqualToDrop(drop.get()) ||
                     (!own->folderId().isEmpty() && own->folderId() == drop->folderId())))) {
            // A drop the service makes after all is deleted when it arrives.
            if (waitingForDrop)
                m_cancelledBeforeCreation.insert(upload.get());
            // Marked before the client is told to cancel, so the client's later answer finds the
            // record already cancelled and off the list.
            upload->setState(VeskUpload::StateCancelled);
            break;
        }
    }
    Log::info(QStringLiteral("[Upload] Cancel: %1").arg(drop->name()));
    // Done even when no listed record matched the drop.
    VSKAPIClient::sharedClient().cancelUploadForDrop(drop);

    // A cancelled recording can still be retried from its original file.
    auto record = VeskUpload::uploadForDrop(drop);
    // The original file is preferred; the local copy serves only when no original is known.
    record->setFileURL(!drop->originalFileURL().isEmpty() ? drop->originalFileURL() : drop->localURL());
    const QString path = record->fileURL().isLocalFile() ? record->fileURL().toLocalFile() : QString();
    // Trashed drops and files that are not local are not kept for a retry.
    if (!path.isEmpty() && !drop->trash()) {
        // Whatever the kind of drop, kept only when the file holds audio or
        // video (a picture counts as video); the check reads it off the main
        // thread.
        const auto keep = [record](bool hasMedia) {
            if (hasMedia)
                Dispatch::onMainThread(
                    [record] { VeskFailedUploadController::sharedController().addFailedUpload(record); });
        };
        if (const MediaCheck check = mediaCheck())
            check(path, keep);
        else
            keep(true);
    }
    StatusItemServices::shared().statusItemSetProcessingDone();
}

void VeskUploadController::cancelAllUploads()
{
    cancelAllUploadsWithCompletion({});
}

// Runs the completion once every upload is accounted for. With one record lacking a drop, one
// updating and one to delete, the first two count at once and the third when its deletion is
// answered, making 3 of 3. If nothing needs deleting, the completion runs before this call
// returns.
void VeskUploadController::cancelAllUploadsWithCompletion(std::function<void()> completion)
{
    const QList<VeskUploadRef> running = m_uploads;
    const int total = static_cast<int>(running.size());
    // Shared because the deletion answers arrive after this function has returned.
    auto finished = std::make_shared<int>(0);
    const auto finishOne = [completion, total, finished] {
        ++*finished;
        if (*finished == total && completion)
            completion();
    };
    if (total == 0 && completion)
        completion();
    for (const VeskUploadRef& upload : running) {
        const VSKDropRef drop = upload->drop();
        // Stop the transfer first, so nothing more is sent into a drop being deleted.
        if (drop)
            VSKAPIClient::sharedClient().cancelUploadForDrop(drop);
        if (!drop) {
            // Still being created: the drop is deleted as soon as the service has made it.
            m_cancelledBeforeCreation.insert(upload.get());
            // Counted now; the completion does not wait for that later deletion.
            finishOne();
            continue;
        }
        // An updating drop existed before this upload and still has its earlier file, so only the
        // transfer is stopped and the drop is kept.
        if (drop->updating()) {
            finishOne();
            continue;
        }
        // A deletion that fails is counted too, otherwise the completion would never run.
        VSKAPIClient::sharedClient().deleteDrop(
            drop, [finishOne](std::optional<PlatformError>) { Dispatch::onMainThread(finishOne); });
    }
}

// ---- Automatic upload of screenshots

void VeskUploadController::startMonitors()
{
    if (!VeskAccountController::hasValidAccount())
        return;
    if (VeskPreferences::shouldAutouploadScreenshots() && !VeskPreferences::screenshotsURL().isEmpty())
        startAutouploadMonitor();
}

void VeskUploadController::stopMonitors()
{
    stopAutouploadMonitor();
}

// Defined here, where the monitor's type is complete.
VeskUploadController::~VeskUploadController() = default;

void VeskUploadController::startAutouploadMonitor()
{
    // Replaces a running monitor, so there is never more than one. The setting itself is not
    // tested here; startMonitors does that.
    stopAutouploadMonitor();
    const QUrl folder = VeskPreferences::screenshotsURL();
    if (folder.isEmpty())
        return;
    m_autouploadMonitor = std::make_unique<VeskAutouploadMonitor>(folder);
    m_autouploadMonitor->startMonitoring();
}

void VeskUploadController::stopAutouploadMonitor()
{
    if (!m_autouploadMonitor)
        return;
    m_autouploadMonitor->stopMonitoring();
    m_autouploadMonitor.reset();
}

void VeskUploadController::enableAutouploadingScreenshots(const QString& eventSource)
{
    stopAutouploadMonitor();
    // Shared by both paths below, so the setting, the event and the monitor change together
    // whether or not the folder had to be asked for.
    const auto enable = [this, eventSource] {
        VeskPreferences::setAutouploadScreenshots(true);
        AnalyticsReporter::shared().trackEvent(QStringLiteral("Screenshots Auto Upload Enabled"),
                                               {{QStringLiteral("enabled"), QStringLiteral("true")}},
                                               eventSource);
        startAutouploadMonitor();
    };
    if (!VeskPreferences::screenshotsURL().isEmpty()) {
        enable();
        return;
    }
    // The dialog can be answered much later. enable holds a bare pointer to the controller, so the
    // guarded pointer must be tested before it is called.
    QPointer<VeskUploadController> self(this);
    promptForAccessWithWindow(nullptr, QUrl(), [self, enable](QUrl folder) {
        if (!self || folder.isEmpty())
            return;
        VeskPreferences::setScreenshotsURL(folder);
        // Read back from the preferences, so the setting is switched on only if a folder was
        // really stored.
        if (!VeskPreferences::screenshotsURL().isEmpty())
            enable();
    });
}

void VeskUploadController::disableAutouploadingScreenshots(const QString& eventSource)
{
    // The stored folder is left alone, so enabling again need not ask for it.
    VeskPreferences::setAutouploadScreenshots(false);
    stopAutouploadMonitor();
    AnalyticsReporter::shared().trackEvent(QStringLiteral("Screenshots Auto Upload Enabled"),
                                           {{QStringLiteral("enabled"), QStringLiteral("false")}},
                                           eventSource);
}

void VeskUploadController::promptForAccessWithWindow(QWidget* window, const QUrl& directory,
                                                     std::function<void(QUrl)> completion)
{
    QUrl start = directory;
    if (start.isEmpty())
        start = VeskPreferences::screenshotsURL();
    // Else the folder Kivra watches for new screenshots.
    if (start.isEmpty())
        start = QUrl::fromLocalFile(VeskAutoUploadController::systemScreenshotDirectory());
    auto* dialog = new QFileDialog(window, QStringLiteral("Confirm where your screenshots are saved:"),
                                   start.toLocalFile());
    // Nobody keeps a pointer to the dialog, so it deletes itself when closed, also when it has no
    // parent window.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("screenshotFolderPrompt"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
    DialogPresenter::applyModality(dialog);
    VeskChooseFromDiskController::presentForOneURL(dialog, std::move(completion));
}
