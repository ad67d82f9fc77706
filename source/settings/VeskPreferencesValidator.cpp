/*
 * Decides whether the stored automatic-upload folder can still be used and lets the user replace
 * it or switch the feature off. The check works on the path: an empty one, or one in a Trash,
 * fails and clears the stored folder. The alert is a separate step for the caller to start.
 * Refusing a folder in either dialog ends in the same helper, which disables uploading and clears
 * the folder.
 */
#include "settings/VeskPreferencesValidator.h"

#include "foundation/KivraConstants.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "platform/Log.h"
#include "upload/VeskUploadController.h"

#include <QDir>
#include <QStandardPaths>

namespace {
const QString ModalSource = QStringLiteral("modal");

void turnOffAutoUpload()
{
    VeskUploadController::sharedController().disableAutouploadingScreenshots(ModalSource);
    VeskPreferences::setScreenshotsURL(QUrl());
}
} // namespace

VeskPreferencesValidator& VeskPreferencesValidator::sharedInstance()
{
    static VeskPreferencesValidator validator;
    return validator;
}

bool VeskPreferencesValidator::isValidAutoUploadConfiguration()
{
    if (!VeskPreferences::shouldAutouploadScreenshots())
        return true;
    return isValidPath(VeskPreferences::screenshotsURL());
}

bool VeskPreferencesValidator::isInTrash(const QString& path)
{
    if (path.contains(QStringLiteral(".Trash")))
        return true;
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Without this test an empty data home would make the Trash path "/Trash", and a folder of
    // that name at the root would be refused.
    if (dataHome.isEmpty())
        return false;
    const QString trash = QDir::cleanPath(dataHome + QStringLiteral("/Trash"));
    const QString cleaned = QDir::cleanPath(path);
    // The added slash keeps the match to whole folder names: if the Trash is
    // /home/u/.local/share/Trash, its subfolder files/Shots matches, but a neighbour named Trash2
    // does not.
    return cleaned == trash || cleaned.startsWith(trash + QLatin1Char('/'));
}

bool VeskPreferencesValidator::isValidPath(const QUrl& folder)
{
    if (!folder.isEmpty() && !isInTrash(folder.toLocalFile()))
        return true;
    Log::info(QStringLiteral("[autoupload] the automatic-upload folder is gone or in the Trash: %1")
                  .arg(folder.isEmpty() ? QStringLiteral("(none)") : folder.toLocalFile()));
    // Clears the stored folder whichever folder was passed in, and leaves the automatic-upload
    // switch as it is.
    VeskPreferences::setScreenshotsURL(QUrl());
    return false;
}

void VeskPreferencesValidator::launchInvalidAutoUploadDestinationAlert()
{
    const auto alert =
        KivraAlert::alertWithMessage(AlertMessage, ChooseFolderButton, TurnOffButton, AlertInformative);
    alert->setObjectName(QStringLiteral("invalidAutoUploadDestinationAlert"));
    if (alert->runModal() != KivraAlert::FirstButtonReturn) {
        turnOffAutoUpload();
        return;
    }
    VeskUploadController::sharedController().promptForAccessWithWindow(nullptr, QUrl(), [](QUrl folder) {
        if (!folder.isEmpty()) {
            // Stored before the monitors start, so that the new folder is already in the settings
            // by then.
            VeskPreferences::setScreenshotsURL(folder);
            // Watch the new folder now, not from the next start.
            VeskUploadController::sharedController().startMonitors();
            return;
        }
        turnOffAutoUpload();
        const auto disabled = KivraAlert::alertWithMessage(DisabledMessage, QStringLiteral("OK"));
        disabled->setObjectName(QStringLiteral("autoUploadDisabledAlert"));
        disabled->setInformativeText(QString());
        disabled->runModal();
    });
}
