/*
 * Opens file dialogs and passes what the user chose to a callback or to the upload controller.
 * Each entry point gets its dialog from generatePanelWithPrompt, connects to finished and then
 * calls DialogPresenter::present, so the work happens later, in the handler. The dialogs delete
 * themselves once closed, which is why the handlers read the selection straight away.
 * chooseFileAndUpload also remembers its folder in the user defaults for the next time.
 */
#include "upload/VeskChooseFromDiskController.h"

#include "foundation/KivraConstants.h"
#include "foundation/ui/windows/DialogPresenter.h"
#include "service/VeskSegmentEvent.h"
#include "upload/VeskUploadController.h"

#include "platform/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeView>

namespace {
const QString LastUploadFolderKey = QStringLiteral("lastUploadFromComputerFolder");

// The folder the upload dialog opens in: the one used last while it still
// exists, else the home folder (never the folder Kivra happened to start in).
QString uploadStartFolder()
{
    const QString last = UserDefaults::standard().stringForKey(LastUploadFolderKey);
    // The stored folder may have been removed or replaced by a file since; either way the home
    // folder is used.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return QDir::homePath();
}

// The name column takes the room left by the size, kind and date columns,
// which are as wide as their contents, so the dates show whole.
void sizeColumns(QFileDialog* dialog)
{
    // This view is found by the name Qt gives it inside its own dialog. A native dialog has no
    // such child, and the columns are then left alone.
    auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!details)
        return;
    QHeaderView* header = details->header();
    header->setStretchLastSection(false);
    // Column 0 holds the name. The last section's stretching is switched off above, or it would
    // compete with the name for the free room.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}
} // namespace

QFileDialog* VeskChooseFromDiskController::generatePanelWithPrompt(const QString& prompt, bool dirs,
                                                                   bool files, bool multiple)
{
    auto* dialog = new QFileDialog;
    // The dialog has no parent and frees itself on closing, so callers must not keep the pointer
    // beyond the finished signal.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setLabelText(QFileDialog::Accept, prompt);
    // Folders can be picked only when files are not asked for; in that case the value of multiple
    // plays no part.
    if (dirs && !files)
        dialog->setFileMode(QFileDialog::Directory);
    else
        dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::ShowDirsOnly, dirs && !files);
    return dialog;
}

void VeskChooseFromDiskController::presentForOneURL(QFileDialog* dialog, std::function<void(QUrl)> completion)
{
    // finished comes for both accepting and cancelling, so the completion hears about either
    // outcome; an empty address stands for a cancelled dialog or an empty selection.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion](int result) {
        const QList<QUrl> chosen = dialog->selectedUrls();
        if (completion)
            completion(result == QDialog::Accepted && !chosen.isEmpty() ? chosen.first() : QUrl());
    });
    DialogPresenter::present(dialog);
}

void VeskChooseFromDiskController::chooseFile(std::function<void(QUrl)> completion)
{
    presentForOneURL(generatePanelWithPrompt(QStringLiteral("Select"), false, true, false),
                     std::move(completion));
}

void VeskChooseFromDiskController::chooseFileAndUpload(bool useFileManagerSelection)
{
    Q_UNUSED(useFileManagerSelection);
    QFileDialog* dialog = generatePanelWithPrompt(QStringLiteral("Select"), false, true, true);
    dialog->setObjectName(QStringLiteral("uploadFileDialog"));
    dialog->setWindowTitle(QStringLiteral("Upload File"));
    // Set before the view mode and the columns, because sizeColumns can only find the tree view in
    // Qt's own dialog.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setViewMode(QFileDialog::Detail);
    dialog->setDirectory(uploadStartFolder());
    dialog->resize(760, 460);
    sizeColumns(dialog);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog](int result) {
        if (result != QDialog::Accepted || dialog->selectedUrls().isEmpty())
            return;
        // The folder of the files chosen (a typed path may lead out of the one shown).
        const QUrl first = dialog->selectedUrls().first();
        // An address that is not a local file has no folder to come back to, so the stored one is
        // kept. A cancelled dialog does not change it either.
        if (first.isLocalFile())
            UserDefaults::standard().setString(LastUploadFolderKey,
                                               QFileInfo(first.toLocalFile()).absolutePath());
        uploadChosenFiles(dialog->selectedUrls());
    });
    DialogPresenter::present(dialog);
}

void VeskChooseFromDiskController::uploadChosenFiles(const QList<QUrl>& urls)
{
    VeskUploadController::sharedController().uploadFiles(
        urls, VeskSegmentEvent::eventDropCreatedWithUploadSource(KivraConstants::TrackUploadSourceComputer));
}

void VeskChooseFromDiskController::chooseFileToOverwriteDrop(const VSKDropRef& drop)
{
    QFileDialog* dialog = generatePanelWithPrompt(QStringLiteral("Select"), false, true, false);
    // The upload is made only after exactly one file has been chosen, so cancelling leaves the
    // drop untouched. The handler keeps its own copy of drop, since this method has returned long
    // before it runs.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, drop](int result) {
        const QList<QUrl> chosen = dialog->selectedUrls();
        if (result != QDialog::Accepted || chosen.size() != 1)
            return;
        const VeskUploadRef upload = VeskUpload::uploadForDrop(drop);
        upload->setUploadInfo({});
        upload->setFilename(chosen.first().fileName());
        upload->setFileURL(chosen.first());
        upload->setMimeType(urlToMIME(chosen.first()));
        // Must follow setMimeType, because the action type is worked out from the type read back
        // from the upload.
        upload->setUploadActionType(actionTypeFromMimeType(upload->mimeType()));
        VeskUploadController::sharedController().updateDropWithUpload(upload, true, {});
    });
    DialogPresenter::present(dialog);
}

quint64 VeskChooseFromDiskController::actionTypeFromMimeType(const QString& mimeType)
{
    // Tested before "image" because "image/gif" contains both words and would otherwise give 1
    // instead of 5. "image/png" gives 1, "video/mp4" gives 3, and anything else, such as
    // "text/plain" or an empty type, gives 0.
    if (mimeType.contains(QStringLiteral("gif")))
        return 5;
    if (mimeType.contains(QStringLiteral("image")))
        return 1;
    if (mimeType.contains(QStringLiteral("video")))
        return 3;
    return 0;
}

QString VeskChooseFromDiskController::urlToMIME(const QUrl& url)
{
    // Uses the upload controller's own lookup, so a replacement file gets the same type here as it
    // would there.
    return VeskUploadController::urlToMIME(url);
}
