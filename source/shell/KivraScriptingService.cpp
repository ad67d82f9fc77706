/*
 * Exposes five slots on the session bus and forwards them to the upload controller or the
 * notification center. An upload call is first judged by KivraScriptingArguments; the resulting
 * action then leads to an upload, an error reply or a file chooser whose selection joins the same
 * upload path. Registration comes first and is undone in the destructor. The service keeps one
 * chooser at most, through a guarded pointer.
 */
#include "shell/KivraScriptingService.h"

#include "foundation/KivraConstants.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "service/VeskSegmentEvent.h"
#include "shell/KivraScriptingArguments.h"
#include "upload/VeskUploadController.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>

namespace {
const QString ShowWindowNotification = QStringLiteral("VeskWindowControllerShowWindowNotification");
const QString HideWindowNotification = QStringLiteral("VeskWindowControllerHideWindowNotification");

VeskSegmentEvent scriptUploadEvent()
{
    return VeskSegmentEvent::eventDropCreatedWithUploadSource(KivraConstants::TrackUploadSourceAppleScript);
}
} // namespace

KivraScriptingService::KivraScriptingService(QObject* parent) : QObject(parent) {}

// m_registered is set only after both the object and the name were registered, so a failed start
// gives nothing back here. The dialog has no parent and must be deleted by hand; the pointer is
// already null if it closed before.
KivraScriptingService::~KivraScriptingService()
{
    if (m_registered) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(ObjectPath);
        bus.unregisterService(ServiceName);
    }
    delete m_dialog;
}

bool KivraScriptingService::registerOnSessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Log::warning(QStringLiteral("[scripting] no session bus: scripting commands are not available"));
        return false;
    }
    // The object is exported before the name is claimed, so a client that sees the name appear can
    // call it at once. Only the slots marked Q_SCRIPTABLE are published.
    if (!bus.registerObject(ObjectPath, this, QDBusConnection::ExportScriptableSlots)) {
        Log::warning(QStringLiteral("[scripting] could not export %1").arg(ObjectPath));
        return false;
    }
    if (!bus.registerService(ServiceName)) {
        // Takes back the export made above, so a failed registration leaves nothing behind on the
        // bus.
        bus.unregisterObject(ObjectPath);
        Log::warning(QStringLiteral("[scripting] the name %1 is taken: scripting commands are not available")
                         .arg(ServiceName));
        return false;
    }
    m_registered = true;
    Log::info(QStringLiteral("[scripting] commands on the session bus as %1").arg(ServiceName));
    return true;
}

void KivraScriptingService::replyParameterError(const QString& text)
{
    Log::info(QStringLiteral("[scripting] error %1: %2")
                  .arg(KivraScriptingArguments::ParameterErrorNumber)
                  .arg(text));
    // A direct call from inside the program has no bus message to answer, so it is only logged.
    // Sending the error also replaces the normal empty reply that would otherwise follow the
    // slot's return.
    if (calledFromDBus())
        sendErrorReply(ParameterErrorName, text);
}

void KivraScriptingService::UploadFile(const QDBusVariant& file)
{
    const auto decision = KivraScriptingArguments::uploadFile(file.variant());
    switch (decision.action) {
    case KivraScriptingArguments::Action::UploadFile:
        Log::info(QStringLiteral("[scripting] upload file"));
        uploadFileURL(decision.file);
        return;
    case KivraScriptingArguments::Action::ChooseFile: {
        // The reply goes out first; the chooser opens on the next turn.
        QPointer<KivraScriptingService> self(this);
        const QUrl where = decision.file;
        // The start location is captured by value because the decision is gone when the timer
        // fires.
        QTimer::singleShot(0, this, [self, where] {
            if (self)
                self->chooseFile(where);
        });
        return;
    }
    // Only Fail gets here, as uploadFile returns no other actions than the two handled above.
    default:
        replyParameterError(decision.text);
        return;
    }
}

void KivraScriptingService::UploadText(const QDBusVariant& text)
{
    const auto decision = KivraScriptingArguments::uploadText(text.variant());
    if (decision.action != KivraScriptingArguments::Action::UploadText) {
        replyParameterError(decision.text);
        return;
    }
    Log::info(QStringLiteral("[scripting] upload text"));
    VeskUploadController::sharedController().uploadText(decision.text, scriptUploadEvent());
}

void KivraScriptingService::Bookmark(const QDBusVariant& link)
{
    const auto decision = KivraScriptingArguments::bookmark(link.variant());
    if (decision.action != KivraScriptingArguments::Action::Accept) {
        replyParameterError(decision.text);
        return;
    }
    // A valid link is accepted; nothing is made of it.
    Log::info(QStringLiteral("[scripting] bookmark accepted"));
}

void KivraScriptingService::ShowWindow()
{
    Log::info(QStringLiteral("[scripting] show window"));
    NotificationCenter::defaultCenter().post(ShowWindowNotification, QVariant::fromValue<QObject*>(this));
}

void KivraScriptingService::HideWindow()
{
    Log::info(QStringLiteral("[scripting] hide window"));
    NotificationCenter::defaultCenter().post(HideWindowNotification, QVariant::fromValue<QObject*>(this));
}

// Shared by the direct upload and the chooser; being static, it needs no service pointer in the
// dialog's handler.
void KivraScriptingService::uploadFileURL(const QUrl& url)
{
    VeskUploadController::sharedController().uploadFiles({url}, scriptUploadEvent());
}

void KivraScriptingService::chooseFile(const QUrl& where)
{
    // A second request replaces a chooser that is still open. Deleting a null pointer does
    // nothing, so the first request needs no check.
    delete m_dialog;
    const QFileInfo info(where.toLocalFile());
    auto* dialog = new QFileDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Upload Selected File"));
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Upload Selected File"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // A folder opens from the inside. For a missing "/home/a/x.png" the chooser opens "/home/a"
    // with "x.png" as the selected name.
    if (info.isDir()) {
        dialog->setDirectory(info.absoluteFilePath());
    } else {
        dialog->setDirectory(info.absolutePath());
        dialog->selectFile(info.fileName());
    }
    connect(dialog, &QFileDialog::fileSelected, dialog, [](const QString& path) {
        Log::info(QStringLiteral("[scripting] upload chosen file"));
        uploadFileURL(QUrl::fromLocalFile(path));
    });
    m_dialog = dialog;
    Log::info(QStringLiteral("[scripting] choose a file in %1").arg(dialog->directory().absolutePath()));
    // Returns at once, unlike exec(), so the event loop goes on serving bus calls while the
    // chooser is open.
    dialog->open();
}
