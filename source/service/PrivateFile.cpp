/*
 * Writes a file through QSaveFile, which collects the data in a temporary file and puts it in
 * place of the target on commit. Returning before the commit leaves the target untouched.
 */
#include "service/PrivateFile.h"

#include <QSaveFile>

#include <sys/stat.h>

bool PrivateFile::write(const QString& path, const QByteArray& data, QString& error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("Could not create %1: %2").arg(path, file.errorString());
        return false;
    }
    // Set before the first write. The open descriptor is used when there is one; a negative handle
    // falls back to Qt's own call.
    const bool privateMode = file.handle() >= 0
                                 ? ::fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0
                                 : file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!privateMode) {
        error = QStringLiteral("Could not restrict the rights of %1").arg(path);
        file.cancelWriting();
        return false;
    }
    // Catches both an error (-1) and a short write.
    if (file.write(data) != data.size()) {
        error = QStringLiteral("Could not write %1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = QStringLiteral("Could not replace %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
