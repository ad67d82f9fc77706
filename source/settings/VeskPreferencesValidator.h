#pragma once

#include <QUrl>

// Checks that the automatic-upload folder is still usable: at launch, and when
// the Screenshots pane turns automatic upload on. A folder that is gone or in
// the Trash is forgotten, and the launch alert asks for another folder or
// turns automatic upload off. Holds no state. Main thread.
class VeskPreferencesValidator
{
public:
    static VeskPreferencesValidator& sharedInstance();

    // True while automatic upload is off; otherwise isValidPath of the stored
    // folder.
    bool isValidAutoUploadConfiguration();
    // True for a folder that is not in a Trash (any ".Trash" folder, or the
    // Trash of $XDG_DATA_HOME). Otherwise the stored folder is removed.
    bool isValidPath(const QUrl& folder);
    static bool isInTrash(const QString& path);

    static inline const QString AlertMessage =
        QStringLiteral("It looks like your Screenshot Auto-upload folder has been moved or deleted.");
    static inline const QString AlertInformative = QStringLiteral("Please choose a new destination folder.");
    static inline const QString ChooseFolderButton = QStringLiteral("Choose folder");
    static inline const QString TurnOffButton = QStringLiteral("Turn off Auto Upload");
    static inline const QString DisabledMessage = QStringLiteral(
        "Auto Upload has been disabled. You may reenable it at any time from the Preferences menu.");
    // Modal: "Choose folder" asks for a folder (a chosen one is stored and
    // watched at once; a cancelled dialog turns automatic upload off and says
    // so), "Turn off Auto Upload" turns it off. Returns once answered; the
    // folder dialog may still be open then.
    void launchInvalidAutoUploadDestinationAlert();

private:
    VeskPreferencesValidator() = default;
};
