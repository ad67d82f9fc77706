/*
 * Fetches an update, checks it and unpacks it, then tells the rest of the application on the main
 * thread. A queued job runs prepare, which places the install script, downloads the archive and
 * its signature, verifies both signature and signer, and only then unpacks. Success leads to a
 * notification and, when an in-place update is wanted and possible, a command for the completion
 * to run; failure leads to an error notification that carries the download page. The steps share
 * fixed paths in the support and temporary folders, so jobs must not overlap.
 */
#include "notifications/AppUpdateSaver.h"

#include "foundation/VeskPath.h"
#include "foundation/VeskPreferences.h"
#include "notifications/UpdateArchive.h"
#include "notifications/UpdateDownloader.h"
#include "notifications/UpdateInstallFolder.h"
#include "notifications/UpdateInvocation.h"
#include "notifications/UpdateSignature.h"
#include "notifications/VeskNotification.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// The archive's file name: the last piece of the address's path, when it
// names a file.
QString archiveName(const QUrl& url)
{
    // Decoding comes before the split, so an encoded slash also separates: "/dl/a%2Fb.tar" gives
    // "b.tar", and the name cannot hold a slash. A path ending in a slash gives an empty name,
    // which prepare rejects.
    const QString path = url.path(QUrl::FullyDecoded);
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    return name;
}

// Replaces whatever is at the path with a folder only its owner can enter. removeRecursively
// handles a folder and QFile::remove a plain file of that name.
bool makePrivateEmptyFolder(const QString& folder)
{
    QDir(folder).removeRecursively();
    QFile::remove(folder);
    if (!QDir().mkpath(folder))
        return false;
    return QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
} // namespace

AppUpdateSaver::AppUpdateSaver(Settings settings) : m_settings(std::move(settings)) {}

QString AppUpdateSaver::unpackFolder()
{
    return QDir::cleanPath(VeskPath::temporaryDirectory() + QStringLiteral("/Kivra"));
}

// The archive is expected to hold a top folder named Kivra, so the application lies one level
// below the unpack folder, at Kivra/Kivra.
QString AppUpdateSaver::unpackedApplication()
{
    return unpackFolder() + QStringLiteral("/Kivra");
}

void AppUpdateSaver::saveAppUpdateToDisk(const KivraUpdate& update, bool isSecurityUpdate,
                                         bool shouldAutomaticallyUpdate, Completion completion)
{
    // Without a usable address nothing is queued, and the completion is not called either.
    if (update.fileURL().isEmpty() || !update.fileURL().isValid())
        return;
    // The job uses this object's settings and methods, so the saver must outlive it.
    m_settings.enqueue([this, update, isSecurityUpdate, shouldAutomaticallyUpdate, completion] {
        const Prepared prepared = prepare(update);
        if (!prepared.ok) {
            Log::error(QStringLiteral("Save locally - Cannot download app update from URL: %1. Error: %2")
                           .arg(update.fileURL().toString(), prepared.failure));
            handleAppUpdateError(completion);
            return;
        }
        const qint64 pid = m_settings.processId ? m_settings.processId() : 0;
        const QString scriptPath = prepared.scriptPath;
        // Notifications, preferences and the completion belong on the main thread. The block
        // captures values and not this, so it does not depend on the saver still existing.
        Dispatch::onMainThread([update, isSecurityUpdate, shouldAutomaticallyUpdate, completion, pid,
                                scriptPath] {
            VeskNotification::notifyUpdateAvailable(QStringLiteral("App update is available"),
                                                    QVariant::fromValue(update), isSecurityUpdate);
            VeskPreferences::setAppUpdateDownloaded(true);
            std::shared_ptr<UpdateInvocation> invocation;
            // An empty folder means there is nothing to update in place: the notification has
            // still gone out, but the completion gets a null invocation.
            const QString target = UpdateInstallFolder::installFolder();
            if (shouldAutomaticallyUpdate && !target.isEmpty()) {
                invocation = std::make_shared<UpdateInvocation>();
                // nohup lets the script survive a hangup signal when the application ends. Passing
                // the script to sh means its copy needs no execute permission; it receives the
                // unpacked application and the target folder as its two arguments.
                invocation->program = QStringLiteral("/usr/bin/nohup");
                invocation->arguments = {QStringLiteral("/bin/sh"), scriptPath, unpackedApplication(),
                                         target};
                invocation->environment.insert(QStringLiteral("KIVRA_PID"), QString::number(pid));
                invocation->environment.insert(QStringLiteral("KIVRA_SETTINGS"),
                                               UserDefaults::standard().path());
                // Beside the script: what it says once Kivra has ended.
                invocation->outputFile =
                    VeskPath::applicationSupportDirectory() + QStringLiteral("/update-install.log");
            } else if (shouldAutomaticallyUpdate) {
                Log::info(QStringLiteral(
                    "[updates] no install folder to update in place, the download page offers the update"));
            }
            if (completion)
                completion(invocation);
        });
    });
}

// Runs the steps in order and stops at the first failure, with the reason in failure; ok is set
// only at the very end. Everything it calls blocks the job it runs in.
AppUpdateSaver::Prepared AppUpdateSaver::prepare(const KivraUpdate& update) const
{
    Prepared prepared;
    const QString support = VeskPath::applicationSupportDirectory();
    QDir().mkpath(support);
    const QString name = archiveName(update.fileURL());
    if (name.isEmpty()) {
        prepared.failure = QStringLiteral("the address names no archive file");
        Log::error(QStringLiteral("[updater] Failed to download new binary from %1, Error: %2")
                       .arg(update.fileURL().toString(), prepared.failure));
        return prepared;
    }
    const QString archivePath = support + QLatin1Char('/') + name;
    const QString signaturePath = archivePath + QStringLiteral(".sig");
    prepared.scriptPath = support + QLatin1Char('/') + UpdateInstallFolder::InstallScriptName;

    // QFile::copy refuses to overwrite, so a script left by an earlier update has to go first.
    if (QFileInfo::exists(prepared.scriptPath) && !QFile::remove(prepared.scriptPath)) {
        prepared.failure = QStringLiteral("cannot remove the previous script");
        Log::error(
            QStringLiteral("[updater] Unable to remove previous update script at location %1, Error: %2")
                .arg(prepared.scriptPath, prepared.failure));
        return prepared;
    }
    const QString resource =
        UpdateInstallFolder::resourcesFolder() + QLatin1Char('/') + UpdateInstallFolder::InstallScriptName;
    // With an empty resources folder the path would become the script's name directly under the
    // root, so that case is ruled out separately.
    if (UpdateInstallFolder::resourcesFolder().isEmpty() || !QFileInfo(resource).isFile()) {
        prepared.failure = QStringLiteral("no install script");
        Log::error(QStringLiteral("[updater] - Cannot locate helper script."));
        return prepared;
    }
    if (!QFile::copy(resource, prepared.scriptPath)) {
        prepared.failure = QStringLiteral("the copy failed");
        Log::error(QStringLiteral("[updater] Failed to copy update script from %1 to %2, Error: %3")
                       .arg(resource, prepared.scriptPath, prepared.failure));
        return prepared;
    }

    // Removed before the downloads, so that a failed fetch does not leave an older signature
    // beside the new archive.
    QFile::remove(signaturePath);
    // The archive comes first, then its signature, found by adding ".sig" to the address: app.tar
    // is paired with app.tar.sig. The first failed download ends the preparation.
    for (const auto& [url, path] :
         {std::pair{update.fileURL(), archivePath},
          std::pair{QUrl(update.fileURL().toString() + QStringLiteral(".sig")), signaturePath}}) {
        const UpdateDownloader::Result download = UpdateDownloader::download(url, path);
        if (!download.ok) {
            prepared.failure = download.error;
            Log::error(QStringLiteral("[updater] Failed to download new binary from %1, Error: %2")
                           .arg(url.toString(), download.error));
            return prepared;
        }
    }

    const QString folder = unpackFolder();
    if (!makePrivateEmptyFolder(folder)) {
        prepared.failure = QStringLiteral("cannot make the private folder %1").arg(folder);
        Log::error(QStringLiteral("[updater] Failed to remove previous %1, Error: %2")
                       .arg(folder, prepared.failure));
        return prepared;
    }

    const QString anchor =
        UpdateInstallFolder::resourcesFolder() + QLatin1Char('/') + UpdateInstallFolder::AnchorName;
    // This and the signer check below must both pass before unpack runs, so that files from a
    // rejected archive are not written to the folder.
    const UpdateSignature::Result signature = UpdateSignature::verify(archivePath, signaturePath, anchor);
    if (!signature.valid) {
        prepared.failure = signature.error;
        Log::error(QStringLiteral("[updater] The update's signature is not valid: %1").arg(signature.error));
        return prepared;
    }
    const QString running = UpdateSignature::commonNameOfCertificateFile(
        UpdateInstallFolder::resourcesFolder() + QLatin1Char('/') + UpdateInstallFolder::SignerName);
    // When the update names no signer, the new one must equal the signer of the running
    // application. An empty running name is refused, as it would otherwise equal an empty signer
    // name.
    const bool signerMatches = update.cert().isEmpty()
                                   ? (!running.isEmpty() && signature.signerCommonName == running)
                                   : signature.signerCommonName.contains(update.cert(), Qt::CaseInsensitive);
    if (!signerMatches) {
        prepared.failure =
            QStringLiteral("signed by \"%1\", expected \"%2\"")
                .arg(signature.signerCommonName, update.cert().isEmpty() ? running : update.cert());
        Log::error(QStringLiteral("[updater] The update's signer does not match: %1").arg(prepared.failure));
        return prepared;
    }

    const UpdateArchive::Result unpacked = UpdateArchive::unpack(archivePath, folder);
    if (!unpacked.ok) {
        prepared.failure = unpacked.error;
        Log::error(QStringLiteral("[updater] Failed to unzip new update: %1").arg(unpacked.error));
        return prepared;
    }
    const QFileInfo executable(unpackedApplication() + QStringLiteral("/bin/kivra"));
    // isFile follows links, so a link to some file would pass it; the second test demands a real
    // file inside the unpacked tree.
    if (!executable.isFile() || executable.isSymLink()) {
        // Empties the folder again, so the rejected contents do not stay behind.
        makePrivateEmptyFolder(folder);
        prepared.failure = QStringLiteral("the archive holds no Kivra/bin/kivra");
        Log::error(QStringLiteral("[updater] The unpacked update is not valid: %1").arg(prepared.failure));
        return prepared;
    }
    prepared.ok = true;
    return prepared;
}

// The page is read here, on the job's side, and passed on as a value; without a provider it is
// empty.
void AppUpdateSaver::handleAppUpdateError(const Completion& completion) const
{
    const QString page = m_settings.downloadPage ? m_settings.downloadPage() : QString();
    Dispatch::onMainThread([page, completion] {
        VeskNotification::notifyErrorWithTitle(
            QStringLiteral("Downloading or processing of app update failed"),
            QStringLiteral("Click Ok to download an update directly."), page);
        Log::error(
            QStringLiteral("[updater] Failed to copy update script or app bundle to app support folder"));
        // Null also arrives after a success without an in-place install, so to the receiver it
        // means only that there is no command to run.
        if (completion)
            completion(nullptr);
    });
}
