#pragma once

#include "drops/VSKDrop.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

#include <QFileDialog>

// Lets the user pick files to upload, or the file that replaces a drop's file.
// Every chooser is a separate dialog with the prompt "Select"; main thread.
class VeskChooseFromDiskController
{
public:
    // One file; the completion gets it, or an empty address when cancelled.
    static void chooseFile(std::function<void(QUrl)> completion);
    // Files (several allowed) uploaded with the upload source "computer". The
    // desktop offers no selection of its file manager to read, so the flag
    // asking for it leads to the dialog as well.
    static void chooseFileAndUpload(bool useFileManagerSelection);
    static void uploadChosenFiles(const QList<QUrl>& urls);
    // One file that replaces the drop's file.
    static void chooseFileToOverwriteDrop(const VSKDropRef& drop);
    // 5 for a GIF, 1 for another image, 3 for a video, else 0.
    static quint64 actionTypeFromMimeType(const QString& mimeType);
    static QString urlToMIME(const QUrl& url);
    static QFileDialog* generatePanelWithPrompt(const QString& prompt, bool dirs, bool files, bool multiple);
    // Shows the dialog in front; when it closes the completion gets the first
    // chosen address, or an empty one when cancelled.
    static void presentForOneURL(QFileDialog* dialog, std::function<void(QUrl)> completion);
};
