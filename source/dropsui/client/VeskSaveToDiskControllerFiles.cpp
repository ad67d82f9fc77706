// Unique names, copies into the cache, temporary upload data, the autosave
// copy and recovery copies.
#include "dropsui/client/VeskSaveToDiskController.h"

#include "drops/ConfinedPath.h"
#include "dropsui/client/StreamedFileCopy.h"
#include "dropsui/client/VeskFileMD5.h"
#include "foundation/URLs.h"
#include "foundation/VeskPath.h"
#include "foundation/VeskPreferences.h"
#include "foundation/ui/windows/DialogPresenter.h"
#include "notifications/VeskNotification.h"
#include "platform/Log.h"
#include "service/VSKError.h"
#include "service/VeskAccountController.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

namespace {
struct SplitName
{
    QString base;
    QString extension;
};

// The extension comes without its dot, so the base loses the extension's length plus one:
// "report.pdf" has 10 characters, less 3 and 1, which leaves "report". A name without an extension
// is all base.
SplitName split(const QString& name)
{
    const QString extension = URLs::pathExtension(name);
    return {extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1), extension};
}

void logSaveFailure(const QString& target, const QString& reason)
{
    Log::error(QStringLiteral("Save locally - Cannot save file to URL: %1.").arg(target));
    if (!reason.isEmpty())
        Log::error(QStringLiteral("Save locally - Error: %1").arg(reason));
}
} // namespace

// Tries the cleaned name itself, then numbered ones until one is free: "a.txt", "a_1.txt",
// "a_2.txt". An empty URL means that cleaning left no usable name, and saveFileToDisk() tests for
// that.
QUrl VeskSaveToDiskController::prepareFileURL(const QString& name, const QUrl& folder)
{
    const QString fileName = VSKDrop::safePathComponent(name);
    if (fileName.isEmpty())
        return {};
    const QDir dir(folder.toLocalFile());
    const SplitName parts = split(fileName);
    QString candidate = fileName;
    // exists() follows links and answers false for a dangling one, so isSymLink() is asked too.
    // Without it a broken link would pass for a free name.
    for (int n = 1;
         QFileInfo::exists(dir.filePath(candidate)) || QFileInfo(dir.filePath(candidate)).isSymLink(); ++n)
        candidate = QStringLiteral("%1_%2.%3").arg(parts.base).arg(n).arg(parts.extension);
    return QUrl::fromLocalFile(dir.filePath(candidate));
}

// Numbers a recovery copy one above the highest number in use and leaves gaps alone: with
// "abc_1.png" and "abc_4.png" present, "abc.png" becomes "abc_5.png". The first copy already
// carries a number, "abc_1.png".
QUrl VeskSaveToDiskController::prepareFileURLRecovery(const QString& name, const QUrl& folder)
{
    const QString fileName = VSKDrop::safePathComponent(name);
    if (fileName.isEmpty())
        return {};
    const QDir dir(folder.toLocalFile());
    const SplitName parts = split(fileName);
    int highest = 0;
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (!entry.contains(parts.base))
            continue;
        // The extension is dropped before the number is read, so "abc_2.jpg" counts when a png is
        // being named. What is not a plain number, such as a bare "abc", gives 0 from toInt() and
        // leaves the highest as it is.
        QString number = split(entry).base;
        number.remove(parts.base + u'_');
        highest = qMax(highest, number.toInt());
    }
    return QUrl::fromLocalFile(
        dir.filePath(QStringLiteral("%1_%2.%3").arg(parts.base).arg(highest + 1).arg(parts.extension)));
}

// Copies a local file into the dragging cache, in a subfolder named by the slug if there is one,
// and returns where it landed, or nothing after a refusal or failure. An empty name falls back to
// the source's own.
std::optional<QUrl> VeskSaveToDiskController::saveFileToDiskWith(const QUrl& file, bool forceOverwrite,
                                                                 const QString& name, const QString& slug)
{
    const QString dragging = VeskPath::draggingCacheDirectory();
    QString folder = dragging;
    if (!slug.isEmpty()) {
        const QString folderName = VSKDrop::safePathComponent(slug);
        // A slug that cleaning would change is refused, not repaired, so the subfolder is named
        // exactly as the slug.
        if (folderName.isEmpty() || folderName != slug) {
            Log::error(QStringLiteral("Save locally - refused folder name \"%1\"").arg(slug));
            return std::nullopt;
        }
        folder += u'/' + folderName;
    }
    // Checked before mkpath(), so that a refused folder is not created first.
    if (!ConfinedPath::isInsideOrEqual(folder, dragging)) {
        Log::error(QStringLiteral("Save locally - refused folder outside the cache: %1").arg(folder));
        return std::nullopt;
    }
    if (!QFileInfo::exists(folder))
        QDir().mkpath(folder);
    if (!file.isLocalFile() || file.fileName().isEmpty())
        return std::nullopt;

    const QString fileName = VSKDrop::safePathComponent(name.isEmpty() ? file.fileName() : name);
    if (fileName.isEmpty()) {
        Log::error(QStringLiteral("Save locally - refused file name \"%1\"").arg(name));
        return std::nullopt;
    }
    QString target = folder + u'/' + fileName;
    // Without forceOverwrite an existing file is kept and the copy takes the next free name.
    if (!forceOverwrite && QFileInfo::exists(target))
        target = prepareFileURL(fileName, QUrl::fromLocalFile(folder)).toLocalFile();
    QString reason;
    // A forced overwrite can name the source itself as the target; that counts as success and
    // nothing is copied.
    if (ConfinedPath::isSame(file.toLocalFile(), target))
        return QUrl::fromLocalFile(target);
    if (!StreamedFileCopy::copy(file.toLocalFile(), target, &reason)) {
        logSaveFailure(target, reason);
        return std::nullopt;
    }
    return QUrl::fromLocalFile(target);
}

std::optional<QUrl> VeskSaveToDiskController::saveUploadData(const QByteArray& data, const QString& name)
{
    const QUrl url = VeskPath::temporaryFileURLWithName(name);
    QSaveFile file(url.toLocalFile());
    // QSaveFile writes to a temporary file and renames it in commit(), so a failed or short write
    // leaves no partial file under the final name.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        logSaveFailure(url.toLocalFile(), file.errorString());
        return std::nullopt;
    }
    return url;
}

// Makes the autosave copy, but only for a Pro account with the preference on and a folder set;
// otherwise it returns silently. prepareFileURL() picks a free name, so earlier files in the
// folder stay.
void VeskSaveToDiskController::saveFileToDisk(const QUrl& file, const QString& filename)
{
    if (!VeskPreferences::shouldAutosaveDrops() || !VeskAccountController::isProAccount())
        return;
    const QUrl folder = VeskPreferences::autosaveURL();
    if (folder.isEmpty())
        return;
    QString reason;
    const QString source = file.toLocalFile();
    if (!QFileInfo(source).isFile() || !QFileInfo(source).isReadable()) {
        reason = QStringLiteral("The file %1 could not be read.").arg(QFileInfo(source).fileName());
    } else {
        const QUrl target = prepareFileURL(filename.isEmpty() ? file.fileName() : filename, folder);
        if (target.isEmpty())
            reason = QStringLiteral("The file name \"%1\" cannot be used.").arg(filename);
        else if (StreamedFileCopy::copy(source, target.toLocalFile(), &reason))
            return;
    }
    // Success has returned by now. An unreadable source, an unusable name and a failed copy all
    // end in this one report.
    VeskNotification::notifyErrorWithTitle(QStringLiteral("Saving file failed"), reason,
                                           QStringLiteral("orvane://flyout"));
    PlatformError error{QStringLiteral("com.halvex.OrvaneMacOSX.fileNotFound"), 0, {}, reason};
    VSKError::errorWithError(error, VSKError::location(__FILE__, "saveFileToDisk", __LINE__));
}

void VeskSaveToDiskController::chooseSaveDestinationFolder(QWidget* window, std::function<void()> completion)
{
    auto* dialog = new QFileDialog(window); // deletes itself when closed
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Choose Location..."));
    // fileSelected comes only when a folder is accepted, so cancelling leaves the preference alone
    // and the completion does not run. The preference is set before the completion is called.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [completion](const QString& folder) {
        VeskPreferences::setAutosaveURL(QUrl::fromLocalFile(folder));
        if (completion)
            completion();
    });
    DialogPresenter::present(dialog);
}

// Keeps a further copy of the file unless one with the same content is already held for the slug.
// A duplicate gives an empty result just as a failure does, so callers cannot read that result as
// an error.
std::optional<QUrl> VeskSaveToDiskController::saveRecoveryFileToDiskWith(const QUrl& file,
                                                                         const QString& slug)
{
    const QString base = VSKDrop::safePathComponent(slug);
    if (base.isEmpty() || !file.isLocalFile() || file.fileName().isEmpty())
        return std::nullopt;
    // A source without a checksum is not compared with the earlier copies and is copied anyway.
    const auto checksum = VeskFileMD5::singleFileMD5(file);
    for (const QUrl& copy : getRecoveryFilesFor(base)) {
        if (checksum && VeskFileMD5::singleFileMD5(copy) == checksum)
            return std::nullopt;
    }
    const QString folder = VeskPath::recoveryOVDirectory();
    QDir().mkpath(folder);
    // The slug replaces the file's own name and the extension stays: "photo.png" with slug "abc"
    // is asked for as "abc.png" and first stored as "abc_1.png".
    const QString name = QStringLiteral("%1.%2").arg(base, URLs::pathExtension(file.fileName()));
    const QUrl target = prepareFileURLRecovery(name, QUrl::fromLocalFile(folder));
    QString reason;
    if (target.isEmpty() || !ConfinedPath::isEntryInside(target.toLocalFile(), folder) ||
        !StreamedFileCopy::copy(file.toLocalFile(), target.toLocalFile(), &reason)) {
        logSaveFailure(target.toLocalFile(), reason);
        return std::nullopt;
    }
    return target;
}

QList<QUrl> VeskSaveToDiskController::getRecoveryFilesFor(const QString& name) const
{
    QList<QUrl> files;
    const QString base = split(name).base;
    const QDir dir(VeskPath::recoveryOVDirectory());
    // Every string contains the empty one, so an empty base would match the whole folder.
    if (base.isEmpty() || !dir.exists())
        return files;
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        if (entry.contains(base))
            files << QUrl::fromLocalFile(dir.filePath(entry));
    return files;
}
