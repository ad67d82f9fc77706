/*
 * Works out the install and resource folders from where the running executable lies, unless a test
 * has set its own. The override is kept in file-wide variables guarded by one mutex, and both
 * getters look at it first.
 */
#include "notifications/UpdateInstallFolder.h"

#include "platform/desktop/Permissions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace {
QMutex testLock;
QString testResources;
QString testInstall;
bool testing = false;

QString prefixOf(const QString& applicationDir)
{
    // Example: /opt/kivra/bin/ is cleaned to /opt/kivra/bin and gives /opt/kivra, while
    // /home/u/build gives an empty string. Without the cleaning, a trailing slash would leave
    // dirName empty.
    const QDir bin(QDir::cleanPath(applicationDir));
    if (bin.dirName() != QLatin1String("bin"))
        return {};
    QDir prefix = bin;
    if (!prefix.cdUp())
        return {};
    return prefix.absolutePath();
}
} // namespace

QString UpdateInstallFolder::resourcesFolder()
{
    {
        // The inner block releases the lock before the real folder is worked out.
        QMutexLocker locker(&testLock);
        if (testing)
            return testResources;
    }
    const QString prefix = prefixOf(QCoreApplication::applicationDirPath());
    return prefix.isEmpty() ? QString() : prefix + QStringLiteral("/share/kivra");
}

QString UpdateInstallFolder::installFolder()
{
    {
        QMutexLocker locker(&testLock);
        if (testing)
            return testInstall;
    }
    return installFolderForApplicationDir(QCoreApplication::applicationDirPath());
}

QString UpdateInstallFolder::installFolderForApplicationDir(const QString& applicationDir)
{
    return Permissions::installFolderFor(applicationDir);
}

bool UpdateInstallFolder::canReplaceInstalledCopy()
{
    // Asks through installFolder, so a folder set by a test applies here too.
    return Permissions::canReplaceFolder(installFolder());
}

void UpdateInstallFolder::setFoldersForTesting(const QString& resourcesFolder, const QString& installFolder)
{
    QMutexLocker locker(&testLock);
    // Tests for null, not empty: an empty but non-null string still overrides, so a test can stand
    // for a copy without an install folder. One non-null argument overrides both folders.
    testing = !resourcesFolder.isNull() || !installFolder.isNull();
    testResources = resourcesFolder;
    testInstall = installFolder;
}
