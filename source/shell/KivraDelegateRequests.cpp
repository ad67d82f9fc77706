// What reaches the delegate from outside: addresses and files from the command
// line (this start's, or a later start's handed over through the single-instance
// socket), a plain second start, and a request to quit.
#include "shell/KivraDelegate.h"

#include "dropsui/client/DropFileDownload.h"
#include "foundation/ApplicationServices.h"
#include "foundation/KivraConstants.h"
#include "foundation/SessionServices.h"
#include "foundation/WindowServices.h"
#include "mainwindow/VeskWindowController.h"
#include "platform/Log.h"
#include "platform/desktop/PasteboardSelection.h"
#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"
#include "service/VeskSegmentEvent.h"
#include "shell/KivraCommandLine.h"
#include "shell/KivraHotkeys.h"
#include "shell/RecordingPanels.h"
#include "shell/VeskStatusItemController.h"
#include "shell/VeskURLSchemeManager.h"
#include "upload/VeskPasteboardController.h"
#include "upload/VeskUploadController.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QUrl>

void KivraDelegate::openArguments(const QStringList& addresses)
{
    if (addresses.value(0) == KivraCommandLine::ShortcutMarker) {
        Log::info(QStringLiteral("[shortcuts] %1 asked for from the command line").arg(addresses.value(1)));
        KivraHotkeys::shared().activateKey(addresses.value(1));
        return;
    }
    if (addresses.value(0) == KivraCommandLine::UploadMarker) {
        QList<QUrl> files;
        for (const QString& address : addresses.mid(1)) {
            const QUrl url(address, QUrl::StrictMode);
            if (url.isValid() && url.isLocalFile() && !url.toLocalFile().isEmpty())
                files.append(url);
            else
                Log::info(QStringLiteral("[service] not a file, not uploaded: %1").arg(address));
        }
        // Only addresses that are not files: nothing goes up, not even the selection.
        if (files.isEmpty() && addresses.size() > 1)
            return;
        uploadFromService(files);
        return;
    }
    if (addresses.isEmpty()) {
        applicationShouldHandleReopen();
        return;
    }
    QList<QUrl> urls;
    for (const QString& address : addresses) {
        const QUrl url(address);
        if (!url.isValid() || url.scheme().isEmpty()) {
            Log::info(QStringLiteral("[open] not an address: %1").arg(address));
            continue;
        }
        urls.append(url);
    }
    openURLs(urls);
}

void KivraDelegate::openURLs(const QList<QUrl>& urls)
{
    QList<QUrl> files;
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            files.append(url);
        else
            VeskURLSchemeManager::handleUrl(url); // waits until the application is ready
    }
    if (!files.isEmpty())
        uploadOpenedFiles(files);
}

namespace {
// Files opened with Kivra's start wait (at most this long) for the restored
// account's confirmation instead of being refused as unconfirmed.
constexpr int AccountRefreshWaitMs = 5000;
} // namespace

void KivraDelegate::uploadOpenedFiles(const QList<QUrl>& urls)
{
    if (!m_ready) {
        Log::info(QStringLiteral("[open files] App not yet ready, deferring file upload..."));
        QTimer::singleShot(1000, this, [this, urls] { uploadOpenedFiles(urls); });
        return;
    }
    VeskAccountController::whenConfirmationIsKnown(this, AccountRefreshWaitMs, [urls] {
        Log::info(QStringLiteral("[open files] uploading %1 opened file(s)").arg(urls.size()));
        VeskUploadController::sharedController().uploadFiles(
            urls,
            VeskSegmentEvent::eventDropCreatedWithUploadSource(KivraConstants::TrackUploadSourceApplication));
    });
}

void KivraDelegate::uploadFromService(const QList<QUrl>& files)
{
    if (!m_ready) {
        Log::info(QStringLiteral("[service] App not yet ready, deferring the upload..."));
        QTimer::singleShot(1000, this, [this, files] { uploadFromService(files); });
        return;
    }
    const VeskSegmentEvent event =
        VeskSegmentEvent::eventDropCreatedWithUploadSource(KivraConstants::TrackUploadSourceServiceExtension);
    if (!files.isEmpty()) {
        VeskAccountController::whenConfirmationIsKnown(this, AccountRefreshWaitMs, [files, event] {
            Log::info(QStringLiteral("[service] uploading %1 file(s)").arg(files.size()));
            VeskUploadController::sharedController().uploadFiles(files, event);
        });
        return;
    }
    // Nothing named: what the user selected last in any application.
    VeskAccountController::whenConfirmationIsKnown(this, AccountRefreshWaitMs, [event] {
        PasteboardSelection selection(QClipboard::Selection);
        if (!VeskPasteboardController::handlePasteboard(&selection, event))
            Log::info(QStringLiteral("[service] the selection holds nothing to upload"));
    });
}

void KivraDelegate::applicationShouldHandleReopen()
{
    if (!m_ready) {
        QTimer::singleShot(1000, this, [this] { applicationShouldHandleReopen(); });
        return;
    }
    // The main window goes to the screen under the pointer, or away when it
    // already shows there.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    VeskWindowController* controller = windowController();
    const bool visible = controller && controller->isWindowLoaded() && controller->isWindowVisible();
    if (!visible) {
        Log::info(QStringLiteral("[launch] started again: showing the main window"));
        if (controller && screen)
            controller->showWindow(QString(), screen);
        else
            WindowServices::shared().showMainWindow();
        RecordingPanels::shared().cancelAnnotationMode();
    } else if (screen && controller->window()->screen() != screen) {
        Log::info(QStringLiteral("[launch] started again: moving the main window to the pointer's screen"));
        controller->showWindow(QString(), screen);
    } else {
        Log::info(QStringLiteral("[launch] started again: hiding the main window"));
        WindowServices::shared().hideMainWindow();
    }
    const bool itemShown = m_statusItem && m_statusItem->isShown();
    Log::info(QStringLiteral("statusItem - isVisible: %1")
                  .arg(itemShown ? QStringLiteral("true") : QStringLiteral("false")));
}

void KivraDelegate::terminateWithoutAsking()
{
    // A second request while uploads are being cancelled ends the wait.
    if (m_quitting) {
        QCoreApplication::exit(0);
        return;
    }
    m_quitting = true;
    beginQuitting();
    // Downloads into the drop cache are not waited for, and none starts now:
    // the next start fetches again.
    SessionServices::shared().cancelCachingDrops();
    DropFileDownload::stopForGood();
    // exit(), not quit(): quit() lets any open window (a message box without an
    // escape button) refuse, and the process would then keep running.
    ApplicationServices& services = ApplicationServices::shared();
    if (!services.isUploading()) {
        stopStatusManagerOnAppTerminate();
        QCoreApplication::exit(0);
        return;
    }
    Log::info(QStringLiteral("[launch] cancelling the running uploads before quitting"));
    QPointer<KivraDelegate> self(this);
    services.cancelAllUploads([self] {
        if (self)
            self->stopStatusManagerOnAppTerminate();
        QCoreApplication::exit(0);
    });
    QTimer::singleShot(SignalQuitCancelTimeoutMs, this, [] {
        Log::warning(QStringLiteral("[launch] the uploads were not cancelled in time; quitting anyway"));
        QCoreApplication::exit(0);
    });
}
