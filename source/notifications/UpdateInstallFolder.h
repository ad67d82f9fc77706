#pragma once

#include <QString>

// Where Kivra is installed and where the files installed with it are. A copy
// whose executable is <prefix>/bin/kivra reads its update files (trust anchor,
// signer certificate, install and reset scripts) from <prefix>/share/kivra, and
// counts <prefix> as its install folder only when the install wrote the marker
// <prefix>/share/kivra/install-folder (never a build tree, never /usr). Tests
// point both at folders of their own.
class UpdateInstallFolder
{
public:
    static inline const QString MarkerName = QStringLiteral("install-folder");
    static inline const QString AnchorName = QStringLiteral("update-anchor.pem");
    static inline const QString SignerName = QStringLiteral("update-signer.pem");
    static inline const QString InstallScriptName = QStringLiteral("updateApp.sh");
    static inline const QString ResetScriptName = QStringLiteral("reset_permissions.sh");

    // <prefix>/share/kivra of the running copy (or the one set for tests).
    static QString resourcesFolder();
    // The running copy's install folder; empty when it has none.
    static QString installFolder();
    // The install folder of a copy whose executable lies in applicationDir.
    static QString installFolderForApplicationDir(const QString& applicationDir);
    // The install folder and its parent may be written by this user: the
    // copy may replace itself.
    static bool canReplaceInstalledCopy();

    // Tests: null strings put back the running copy's folders.
    static void setFoldersForTesting(const QString& resourcesFolder, const QString& installFolder);
};
