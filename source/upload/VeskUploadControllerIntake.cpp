// The front door of the upload pipeline: files, folders, recordings, texts and
// image bytes become upload records with their name, MIME type, content type
// and action type.
#include "upload/VeskUploadController.h"

#include "dropsui/client/VeskSaveToDiskController.h"
#include "foundation/KivraConstants.h"
#include "foundation/StatusItemServices.h"
#include "foundation/VeskPreferences.h"
#include "platform/Log.h"
#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"
#include "service/VeskSegmentEvent.h"
#include "upload/UploadNotices.h"
#include "upload/VeskArchive.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTimer>

namespace {
// No account counts as not confirmed, so callers need no null check of their own.
bool accountIsConfirmed()
{
    const auto account = VeskAccountController::sharedController().account();
    return account && account->confirmed();
}

QString accountSettingsLink()
{
    const auto account = VeskAccountController::sharedController().account();
    QString link = account ? account->webURL() : QString();
    // Swaps the word "dashboard" in the account's web address for the settings path of the current
    // organization: with id 7, a link ending in "dashboard" ends in
    // "organizations/7/account/settings". An address without that word comes back unchanged, and
    // with no account the link stays empty.
    link.replace(
        QStringLiteral("dashboard"),
        QStringLiteral("organizations/%1/account/settings").arg(VeskPreferences::currentOrganizationId()));
    return link;
}
} // namespace

QString VeskUploadController::urlToMIME(const QUrl& url)
{
    const QString name = url.fileName();
    // A name without an extension gets no type, even one the MIME database might know as a whole,
    // such as a makefile.
    if (QFileInfo(name).suffix().isEmpty())
        return {};
    // MatchExtension looks at the name alone, so the file is not opened and need not exist;
    // uploadImageWithData relies on this. An unknown extension yields the database's default type,
    // which is turned into an empty string below, so callers see either a specific type or
    // nothing.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return {};
    return type.name();
}

void VeskUploadController::uploadFiles(const QList<QUrl>& urls, const std::optional<VeskSegmentEvent>& event,
                                       std::function<void()> whenEnded)
{
    // Runs whenEnded when no upload starts.
    const auto endNow = [&whenEnded] {
        // The zero timer delivers the callback from the event loop, after uploadFiles has
        // returned. The callback is moved out of the parameter, so each path may call endNow once
        // at most and must not use whenEnded afterwards.
        if (whenEnded)
            QTimer::singleShot(0, QCoreApplication::instance(), std::move(whenEnded));
    };
    const QString source =
        event ? event->properties().value(QStringLiteral("upload_source")).toString() : QString();
    // Only an event that names the screenshot source gets past an unconfirmed account. The check
    // comes before the URLs are looked at, so even an empty list shows the notice in that case.
    if (source != KivraConstants::TrackUploadSourceScreenshot && !accountIsConfirmed()) {
        UploadNotices::error(QStringLiteral("Could not upload file"),
                             QStringLiteral("Please confirm your email before uploading a file."),
                             accountSettingsLink());
        endNow();
        return;
    }
    if (urls.isEmpty()) {
        endNow();
        return;
    }
    if (urls.size() == 1) {
        // A single URL is sorted by what is on disk: a folder is packed, an empty file is refused,
        // a regular file goes up as it is, and the rest, including URLs that are not local, end in
        // the "Cannot find" notice. The callback is either handed on or run through endNow, never
        // both.
        const QFileInfo item(urls.first().toLocalFile());
        if (urls.first().isLocalFile() && item.isDir()) {
            uploadArchiveOf(urls, event, std::move(whenEnded));
        } else if (urls.first().isLocalFile() && item.isFile() && item.size() == 0) {
            // A link to nothing helps no one, and an empty file is most often
            // one still being written or saved wrongly: say so, upload nothing.
            UploadNotices::error(
                QStringLiteral("Upload failed"),
                QStringLiteral("%1 is empty (0 bytes), so there is nothing to upload.").arg(item.fileName()));
            endNow();
        } else if (urls.first().isLocalFile() && item.isFile()) {
            uploadFile(urls.first(), event, std::move(whenEnded));
        } else {
            UploadNotices::error(QStringLiteral("Upload failed"),
                                 QStringLiteral("Cannot find file %1.")
                                     .arg(urls.first().isLocalFile()
                                              ? urls.first().toLocalFile()
                                              : urls.first().toString(QUrl::PreferLocalFile)));
            endNow();
        }
        return;
    }
    // Two or more URLs become one archive and so one upload; they are not checked one by one here.
    uploadArchiveOf(urls, event, std::move(whenEnded));
}

void VeskUploadController::callWhenEnded(const VeskUploadRef& upload, std::function<void()> whenEnded)
{
    if (!whenEnded)
        return;
    // The callback lives behind a shared pointer so that the connected lambda can empty it after
    // use. If a second final state arrives, it finds the holder empty and does nothing, which
    // keeps the callback to one run.
    auto pending = std::make_shared<std::function<void()>>(std::move(whenEnded));
    // Queued: a failed upload is staged (copied) right after its state changes.
    connect(upload.get(), &VeskUpload::stateChanged, QCoreApplication::instance(), [pending](qint64 state) {
        // Other states are progress on the way and leave the callback waiting for a completed,
        // failed or cancelled upload.
        if (!*pending || (state != VeskUpload::StateCompleted && state != VeskUpload::StateFailed &&
                          state != VeskUpload::StateCancelled))
            return;
        QTimer::singleShot(0, QCoreApplication::instance(), std::exchange(*pending, {}));
    });
}

void VeskUploadController::uploadArchiveOf(const QList<QUrl>& urls,
                                           const std::optional<VeskSegmentEvent>& event,
                                           std::function<void()> whenEnded)
{
    StatusItemServices::shared().showIndeterminateUploadProgress();
    // The controller may be gone by the time the archive is ready, so the lambda holds a guarded
    // pointer and tests it before starting the upload.
    QPointer<VeskUploadController> self(this);
    // uploadFiles sends a single URL here only when it is a folder, so the count is enough to
    // choose the wording of the log line.
    const bool folder = urls.size() == 1;
    VeskArchive::archiveWithFiles(urls, [self, urls, event, folder, whenEnded](QUrl archive) {
        // Ends the progress display started above, before the result is examined, so success and
        // failure both restore the icon.
        StatusItemServices::shared().setDefaultStatusItem();
        QStringList list;
        for (const QUrl& url : urls)
            list << url.toString();
        // An empty URL is how the archiver reports failure. No upload exists then to carry the
        // callback, so it is called directly.
        if (archive.isEmpty()) {
            Log::error((folder ? QStringLiteral("error creating archive for directory: %1")
                               : QStringLiteral("error creating archive for files: %1"))
                           .arg(list.join(QStringLiteral(", "))));
            UploadNotices::error(QStringLiteral("Upload failed"),
                                 QStringLiteral("The files could not be packed for upload."));
            if (whenEnded)
                whenEnded();
            return;
        }
        if (self)
            self->uploadFile(archive, event, whenEnded);
    });
}

void VeskUploadController::uploadFile(const QUrl& url, const std::optional<VeskSegmentEvent>& event,
                                      std::function<void()> whenEnded)
{
    Q_UNUSED(event);
    const VeskUploadRef upload = VeskUpload::uploadForFile(url);
    const QString mime = urlToMIME(url);
    upload->setMimeType(mime);
    upload->setUploadActionType(0);
    // GIFs are grouped with videos although their type begins with "image": "image/png" gives
    // ContentImage, while "image/gif" fails the first test and gives ContentVideo. Other types,
    // such as "application/pdf", leave the content type as uploadForFile set it.
    if (mime.contains(QStringLiteral("image")) && !mime.contains(QStringLiteral("gif")))
        upload->setContentType(VeskUpload::ContentImage);
    else if (mime.contains(QStringLiteral("gif")) || mime.contains(QStringLiteral("video")))
        upload->setContentType(VeskUpload::ContentVideo);
    // Connected before the drop is created, so that a state change during createDropWithUpload is
    // not missed.
    callWhenEnded(upload, std::move(whenEnded));
    createDropWithUpload(upload);
}

void VeskUploadController::uploadRecording(const QUrl& url, const std::optional<VeskSegmentEvent>& event)
{
    Q_UNUSED(event);
    const VeskUploadRef upload = VeskUpload::uploadForFile(url);
    // A recording named "a.gif" gets action type 5, and "a.mp4" gets 3.
    upload->setUploadActionType(QFileInfo(url.fileName()).suffix() == QStringLiteral("gif") ? 5 : 3);
    upload->setContentType(VeskUpload::ContentFile);
    VeskSaveToDiskController::sharedController().saveFileToDisk(url, upload->filename());
    createDropWithUpload(upload);
}

void VeskUploadController::uploadText(const QString& text, const std::optional<VeskSegmentEvent>& event)
{
    Q_UNUSED(event);
    const VeskUploadRef upload =
        VeskUpload::uploadForFileWithName(VeskUpload::filenameForText(text), text.toUtf8());
    upload->setUploadActionType(0);
    createDropWithUpload(upload);
}

void VeskUploadController::uploadImageWithData(const QByteArray& data, const QString& type,
                                               const QString& name,
                                               const std::optional<VeskSegmentEvent>& event,
                                               DropCompletion completion)
{
    Q_UNUSED(event);
    // A null name means the caller has none, and one is built from "Image" and the type. Otherwise
    // "shot" and "png" give "shot.png"; both parts are filled in by one arg call, so a "%2" inside
    // the name is not replaced.
    const QString filename = !name.isNull() ? QStringLiteral("%1.%2").arg(name, type)
                                            : VeskUpload::filenameWithType(QStringLiteral("Image"), type);
    const VeskUploadRef upload = VeskUpload::uploadForFileWithName(filename, data);
    upload->setContentType(VeskUpload::ContentImage);
    upload->setUploadActionType(1);
    // The path is made up: only its extension matters to urlToMIME, so "png" gives "image/png".
    upload->setMimeType(urlToMIME(QUrl::fromLocalFile(QStringLiteral("/image.") + type)));
    createDropWithUpload(upload, std::move(completion));
}
