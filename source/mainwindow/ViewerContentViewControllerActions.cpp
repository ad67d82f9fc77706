// The drop viewer's actions on the drop it shows: links, file, download,
// share, favourite, privacy, collections, save, and its pop-up menus. Each
// action runs on the drop the window controller prepares when it has one
// (delegate road), else on the shown drop (direct road).
#include "mainwindow/ViewerContentViewController.h"

#include "annotate/canvas/AnnotationCanvasViewController.h"
#include "annotate/canvas/Document.h"
#include "dropsui/client/FavoritesController.h"
#include "dropsui/client/VeskDropMenuManager.h"
#include "dropsui/client/VeskDropsCollection.h"
#include "dropsui/client/VeskShareServicesManager.h"
#include "dropsui/list/VeskDropContentMimeData.h"
#include "dropsui/security/VeskDropSecuritySettings.h"
#include "dropsui/security/VeskDropSecurityWindowController.h"
#include "foundation/KivraConstants.h"
#include "foundation/VeskPreferences.h"
#include "mainwindow/AnnotateContentSaveHandler.h"
#include "mainwindow/AnnotateContentViewControllerDelegate.h"
#include "mainwindow/MainDropItemView.h"
#include "notifications/VeskNotification.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "service/VSKAPIv5.h"
#include "service/VeskAccountController.h"
#include "service/VeskSegmentClient.h"
#include "service/ui/VeskUpgradeWindow.h"
#include "upload/VeskPasteboardController.h"
#include "video/VideoEditorFactory.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>

namespace {

ViewerContentViewController::Services& servicesStore()
{
    // A function-local static is built on first use, so installing works however early it happens;
    // both accessors below reach this one object by reference.
    static ViewerContentViewController::Services services;
    return services;
}

std::function<int()>& alertResponder()
{
    // Empty until setAlertResponder fills it, and an empty function tests false, which is how
    // showVideoEditAlert knows to put up the real alert.
    static std::function<int()> responder;
    return responder;
}

} // namespace

void ViewerContentViewController::installServices(Services services)
{
    // Replaces the whole set at once: a function left empty in the new set is empty afterwards,
    // even if an earlier set had it, so callers test each one before calling it.
    servicesStore() = std::move(services);
}

const ViewerContentViewController::Services& ViewerContentViewController::services()
{
    return servicesStore();
}

void ViewerContentViewController::setAlertResponder(std::function<int()> responder)
{
    alertResponder() = std::move(responder);
}

// ---- Roads

bool ViewerContentViewController::prepare(unsigned code, QObject* sender,
                                          std::function<void(const VSKDropRef&)> then)
{
    // False means the continuation will not run and the caller must act on the shown drop itself.
    // True means only that the request was handed to the delegate, not that a drop is ready.
    if (!m_delegate)
        return false;
    QPointer<ViewerContentViewController> self(this);
    m_delegate->prepareForAction(code, sender, [self, then](const VSKDropRef& prepared) {
        // A caller may pass an empty continuation when it wants only the preparation; calling an
        // empty std::function would throw.
        if (!then)
            return;
        // The viewer is checked inside the dispatched block, just before the continuation runs.
        // That is why the continuations handed to prepare may capture a bare this, while a sender
        // they keep needs its own QPointer.
        Dispatch::onMainThread([self, then, prepared] {
            if (self)
                then(prepared);
        });
    });
    return true;
}

// Asks windowController(), not m_delegate, so it can be true while no delegate is set. The actions
// rely on this: new content with a delegate goes through prepare, and a video's new content
// without one goes through the apply-changes alert.
bool ViewerContentViewController::hasNewContent() const
{
    const AnnotateContentViewControllerDelegate* controller = windowController();
    return controller && controller->shouldUploadNewContent();
}

void ViewerContentViewController::optionallyCloseWindow()
{
    if (AnnotateContentViewControllerDelegate* controller = windowController())
        controller->optionallyCloseWindow();
}

void ViewerContentViewController::orderOutWindow()
{
    // Hidden, not closed: copy and copyDirectLink call this before they ask for the preparation,
    // and the viewer has to outlive that request.
    if (QWidget* host = window())
        host->hide();
}

void ViewerContentViewController::track(const QString& event, QObject* sender) const
{
    if (auto client = VeskSegmentClient::sharedClient())
        client->trackEventForCurrentUser(event, sender ? VeskSegmentEvent::Source::object(sender)
                                                       : VeskSegmentEvent::Source::none());
}

void ViewerContentViewController::showVideoEditAlert(const std::function<void(int response)>& completion)
{
    // The responder answers on the spot, so the completion has run before this method returns.
    // With the real alert it runs later, after the caller has returned, so a completion must hold
    // its own references in either case.
    if (alertResponder()) {
        const int response = alertResponder()();
        if (completion)
            completion(response);
        return;
    }
    auto* alert = new QMessageBox(QMessageBox::Information, QStringLiteral("Kivra"), ApplyChangesMessage,
                                  QMessageBox::NoButton, window());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    QPushButton* yes = alert->addButton(QStringLiteral("Yes"), QMessageBox::AcceptRole);
    alert->addButton(QStringLiteral("Discard and continue"), QMessageBox::RejectRole);
    // The dialog's result number is ignored because the buttons are custom ones; the clicked
    // button decides. Whatever ends the alert other than "Yes", such as Escape, counts as
    // AlertDiscard. With the viewer as context, the completion is dropped if the viewer is
    // destroyed first.
    connect(alert, &QMessageBox::finished, this, [alert, yes, completion](int) {
        if (completion)
            completion(alert->clickedButton() == yes ? AlertYes : AlertDiscard);
    });
    alert->open();
}

// ---- Links

void ViewerContentViewController::copyLinkOf(const VSKDropRef& drop)
{
    // The cast yields null when there is no window controller or it is not a QObject, so the link
    // is then copied without a sender.
    if (drop)
        VeskDropMenuManager::sharedManager().copyLinkForDrops({drop},
                                                              dynamic_cast<QObject*>(windowController()));
}

void ViewerContentViewController::copy(QObject* sender)
{
    track(KivraConstants::TrackIdCopyLinkButtonClicked, sender);
    const VSKDropRef shown = drop();
    // Both parts are needed: new content has to be prepared before the result can be used, and
    // only a delegate can prepare it.
    if (m_delegate && hasNewContent()) {
        bool copiedBefore = false;
        // A drop that already has a share address can give its link at once, without waiting for
        // the preparation. The preparation is still requested below, so the new content is handled
        // as well.
        if (shown && !shown->shareURL().isEmpty()) {
            copyLinkOf(shown);
            orderOutWindow();
            copiedBefore = true;
        }
        prepare(CopyLink, sender, [this, copiedBefore](const VSKDropRef& prepared) {
            // Keeps the link from being copied twice. With a share address, the copy and the
            // hiding are done already and this returns; with an empty one, the prepared drop
            // supplies the link and the window may close only then.
            if (copiedBefore)
                return;
            copyLinkOf(prepared);
            optionallyCloseWindow();
        });
        return;
    }
    if (!shown)
        return;
    QPointer<ViewerContentViewController> self(this);
    // Shared by both ways below: the alert passes 1000 or 1001, and the call without an alert
    // passes 0, which matches neither and so saves nothing. The captured drop reference keeps the
    // drop alive while the alert is open.
    auto finish = [self, shown](int response) {
        if (!self)
            return;
        // Saving comes before the link is copied and before the window may close, since the save
        // delegate belongs to the window's editing.
        if (response == AlertYes && self->m_saveDelegate)
            self->m_saveDelegate->saveTapped(true);
        self->copyLinkOf(shown);
        self->optionallyCloseWindow();
    };
    if (shown->isVideo() && hasNewContent())
        showVideoEditAlert(finish);
    else
        finish(0);
}

void ViewerContentViewController::copyDirectLink(QObject* sender)
{
    track(KivraConstants::TrackIdDropdownCopyDirectLinkButtonClicked, sender);
    const VSKDropRef shown = drop();
    if (m_delegate && hasNewContent()) {
        if (shown && !shown->shareURL().isEmpty()) {
            VeskDropMenuManager::sharedManager().copyDirectLinkForDrops({shown}, sender);
            orderOutWindow();
        }
        prepare(CopyDirectLink, sender, {});
        return;
    }
    if (!shown)
        return;
    QPointer<ViewerContentViewController> self(this);
    // The sender may be a menu entry that is gone by the time the alert is answered; the pointer
    // then reads null instead of dangling.
    QPointer<QObject> from(sender);
    auto finish = [self, shown, from](int response) {
        if (!self)
            return;
        if (response == AlertYes && self->m_saveDelegate)
            self->m_saveDelegate->saveTapped(true);
        VeskDropMenuManager::sharedManager().copyDirectLinkForDrops({shown}, from);
        self->optionallyCloseWindow();
    };
    if (shown->isVideo() && hasNewContent())
        showVideoEditAlert(finish);
    else
        finish(0);
}

void ViewerContentViewController::copyDownloadLink(QObject* sender)
{
    track(KivraConstants::TrackIdDropdownCopyDownloadLinkButtonClicked, sender);
    QPointer<QObject> from(sender);
    // Unlike copy, this goes to the delegate whenever there is one, with or without new content.
    // The window is asked to close only on this path; the shown drop's link below leaves it open.
    if (prepare(CopyDownloadLink, sender, [this, from](const VSKDropRef& prepared) {
            if (!prepared)
                return;
            VeskDropMenuManager::sharedManager().copyDownloadLinkForDrops({prepared}, from);
            optionallyCloseWindow();
        }))
        return;
    if (const VSKDropRef shown = drop())
        VeskDropMenuManager::sharedManager().copyDownloadLinkForDrops({shown}, sender);
}

// The action must accept a null sender, because the sender may be destroyed before the preparation
// ends. A preparation that yields no drop ends the action there: it does not fall back to the
// shown drop, as prepare has already answered true.
void ViewerContentViewController::onBothRoads(unsigned code, QObject* sender,
                                              const std::function<void(const VSKDropRef&, QObject*)>& act)
{
    QPointer<QObject> from(sender);
    if (prepare(code, sender, [from, act](const VSKDropRef& prepared) {
            if (prepared)
                act(prepared, from);
        }))
        return;
    if (const VSKDropRef shown = drop())
        act(shown, sender);
}

void ViewerContentViewController::copyEmbedCode(QObject* sender)
{
    onBothRoads(CopyEmbedCode, sender, [](const VSKDropRef& target, QObject* from) {
        VeskDropMenuManager::sharedManager().copyEmbedCodeForDrop(target, from);
    });
}

void ViewerContentViewController::copyLinkMenuItemSelected(QObject* sender)
{
    onBothRoads(OpenLink, sender, [](const VSKDropRef& target, QObject* from) {
        VeskDropMenuManager::sharedManager().viewDropInBrowser(target, from);
    });
}

void ViewerContentViewController::viewInBrowser(QObject* sender)
{
    // The viewer itself is the source of the browser's visit.
    if (prepare(ViewInBrowser, sender, [this](const VSKDropRef& prepared) {
            if (prepared)
                VeskDropMenuManager::sharedManager().viewDropInBrowser(prepared, this);
        }))
        return;
    if (const VSKDropRef shown = drop())
        VeskDropMenuManager::sharedManager().viewDropInBrowser(shown, this);
}

// ---- The file

void ViewerContentViewController::copyContent(QObject* sender)
{
    track(KivraConstants::TrackIdDropdownCopyContentLinkButtonClicked, sender);
    if (m_delegate && hasNewContent()) {
        prepare(CopyContent, sender, [this](const VSKDropRef& prepared) {
            if (!prepared)
                return;
            copyContentData(prepared);
            optionallyCloseWindow();
        });
        return;
    }
    const VSKDropRef shown = drop();
    if (!shown)
        return;
    QPointer<ViewerContentViewController> self(this);
    auto finish = [self, shown](int response) {
        if (!self)
            return;
        // Uses the save delegate's content variant rather than saveTapped, since the file itself
        // is wanted here and not a link.
        if (response == AlertYes && self->m_saveDelegate)
            self->m_saveDelegate->saveTappedCopyContent(true, true);
        Dispatch::onMainThread([self, shown] {
            if (!self)
                return;
            self->copyContentData(shown);
            self->optionallyCloseWindow();
        });
    };
    if (shown->isVideo() && hasNewContent())
        showVideoEditAlert(finish);
    else
        finish(0);
}

void ViewerContentViewController::copyContentData(const VSKDropRef& drop)
{
    if (!drop)
        return;
    // Comes before the file is looked up, so a drop without a usable file does not leave the
    // previous clipboard content to be pasted by mistake.
    VeskPasteboardController::clearClipboard();
    // The address is stored on the shared drop, so it is worked out only while the drop has none
    // and later readers find it there.
    if (drop->localURL().isEmpty())
        drop->setLocalURL(drop->prepareCacheURL());
    const QUrl file = drop->localURL();
    if (!file.isEmpty()) {
        // The address at once; the bytes are read only when a paste asks for them.
        VeskDropContentMimeData* content = VeskDropContentMimeData::forFile(file);
        // The clipboard takes ownership of the mime data here, so it must not be deleted on this
        // branch.
        if (content && !content->contentType().isEmpty())
            QApplication::clipboard()->setMimeData(content, QClipboard::Clipboard);
        else {
            // Nothing has taken the object over on this branch, so it is freed here; deleting null
            // is harmless when none was made. The plain address is copied instead.
            delete content;
            VeskPasteboardController::copyURLToClipboard(file);
        }
    }
    VeskNotification::notifyCopyContentWithDropLink(drop);
}

// ---- Download

void ViewerContentViewController::downloadFile(QObject* sender)
{
    if (prepare(DownloadFile, sender, [this](const VSKDropRef& prepared) {
            if (prepared)
                download(prepared, true);
        }))
        return;
    const VSKDropRef shown = drop();
    if (!shown)
        return;
    // Reached only without a delegate, so the new content was reported by the window controller
    // found through the window.
    if (shown->isVideo() && hasNewContent()) {
        QPointer<ViewerContentViewController> self(this);
        showVideoEditAlert([self, shown](int response) {
            if (!self)
                return;
            if (response == AlertYes) {
                // Leaves the alert's sheet time to go away before the save panel opens on the same
                // window. The viewer is the timer's context, so the call is dropped if the viewer
                // is destroyed meanwhile.
                QTimer::singleShot(SavePanelDelayMs, self, [self, shown] {
                    if (self && self->drop())
                        self->saveEditedMovieWithPanel(shown);
                });
                return;
            }
            VeskDropMenuManager::sharedManager().downloadDrop(shown, self->window(), self);
        });
        return;
    }
    // The window is asked to close here, which is why download gets false and does not ask a
    // second time.
    optionallyCloseWindow();
    download(shown, false);
}

// With the close-after-save preference off, the download is tied to this viewer's window. With it
// on, this window may go away, so the main window is brought up first and hosts the download; it
// may be null if no such service is installed.
void ViewerContentViewController::download(const VSKDropRef& drop, bool delegateRoad)
{
    if (!VeskPreferences::shouldCloseAnnotationWindowAfterSave()) {
        VeskDropMenuManager::sharedManager().downloadDrop(drop, window(), this);
        return;
    }
    if (services().showMainWindow)
        services().showMainWindow();
    else
        Log::info(QStringLiteral("[viewer] No main window to show for the download"));
    QWidget* mainWindow = services().mainWindow ? services().mainWindow() : nullptr;
    VeskDropMenuManager::sharedManager().downloadDrop(drop, mainWindow, this);
    if (delegateRoad)
        optionallyCloseWindow();
}

void ViewerContentViewController::saveEditedMovieWithPanel(const VSKDropRef& drop)
{
    auto* panel = new QFileDialog(window(), QStringLiteral("Save"));
    panel->setObjectName(QStringLiteral("savePanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    const QString suffix = QFileInfo(drop->name()).suffix();
    // For "clip.mp4" the filters are "*.mp4" and then "*", so matching files are listed first and
    // the others stay reachable. A name without a suffix keeps the dialog's default filter.
    if (!suffix.isEmpty())
        panel->setNameFilters({QStringLiteral("*.%1").arg(suffix), QStringLiteral("*")});
    panel->selectFile(drop->name());
    QPointer<ViewerContentViewController> self(this);
    connect(panel, &QFileDialog::fileSelected, this, [self, drop](const QString& path) {
        if (!self)
            return;
        // The movie is looked up when a path is chosen, not when the panel opens. If the editor is
        // gone by then, the empty address makes writeEditedMovie report a failure instead of
        // writing an empty file.
        const QUrl movie = self->videoEditor() ? self->videoEditor()->annotationURL() : QUrl();
        if (const std::optional<QString> failure = writeEditedMovie(movie, path)) {
            Log::warning(QStringLiteral("[viewer] Saving the edited movie failed: %1").arg(*failure));
            auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Kivra"),
                                          QStringLiteral("The movie could not be saved."), QMessageBox::Ok,
                                          self->window());
            alert->setObjectName(QStringLiteral("saveFailedAlert"));
            alert->setInformativeText(*failure);
            alert->setAttribute(Qt::WA_DeleteOnClose);
            alert->setWindowModality(Qt::WindowModal);
            alert->open();
            return;
        }
        // Reached only once the file is fully written; after a failure the save delegate is not
        // told, so the edit is not taken as saved.
        if (self->m_saveDelegate)
            self->m_saveDelegate->saveTapped(true);
    });
    connect(panel, &QFileDialog::rejected, this, [self, drop] {
        if (self)
            VeskDropMenuManager::sharedManager().downloadDrop(drop, self->window(), self);
    });
    panel->open();
}

// The result is the failure, not the success: an empty optional means the movie is in place, so a
// caller that tests it as true is handling an error.
std::optional<QString> ViewerContentViewController::writeEditedMovie(const QUrl& movie, const QString& path)
{
    QFile source(movie.toLocalFile());
    // The address is checked first, so an empty or remote one fails before an open is tried.
    if (!movie.isLocalFile() || !source.open(QIODevice::ReadOnly))
        return QStringLiteral("The edited movie cannot be read.");
    // Written beside the chosen file and renamed over it at the end.
    QSaveFile target(path);
    if (!target.open(QIODevice::WriteOnly))
        return target.errorString();
    QByteArray chunk;
    // Copies in pieces of 1 << 20 = 1,048,576 bytes, so a long movie is not held in memory whole.
    // A file of 2.5 times that size takes two full reads and one half read, and a fourth, empty
    // read ends the loop.
    while (!(chunk = source.read(1 << 20)).isEmpty()) {
        // A write that fails or takes only part of the piece gives a different count; the copy
        // stops so that a truncated movie never replaces the chosen file.
        if (target.write(chunk) != chunk.size()) {
            target.cancelWriting();
            return target.errorString();
        }
    }
    // An empty read means either the end of the file or a read error, so the loop's end alone does
    // not prove that the copy is complete.
    if (source.error() != QFileDevice::NoError) {
        target.cancelWriting();
        return source.errorString();
    }
    // Only this step puts the new content under the chosen name. Leaving the method without it
    // discards the temporary file, and the rename can itself fail, so its result is reported too.
    if (!target.commit())
        return target.errorString();
    return std::nullopt;
}
