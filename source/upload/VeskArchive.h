#pragma once

#include <QList>
#include <QUrl>

#include <functional>

// Packs files and folders into one zip archive in the temporary folder, with
// "zip" as a child process in the folder that holds the first item: several
// items as "Archive <timestamp>.zip", a single folder as "<folder>.zip".
// Symbolic links are stored as links. The completion runs once, on the main
// thread, with the archive's address, or an empty address when packing failed
// (zip failed, an item does not lie beside the first one, the time limit
// passed).
class VeskArchive
{
public:
    static void archiveWithFiles(const QList<QUrl>& files, std::function<void(QUrl archive)> completion);

    // How long zip may run before it is ended (milliseconds).
    static void setTimeLimitMs(int milliseconds);
    // The program run for packing ("zip" on the search path until set).
    static void setZipProgram(const QString& program);
};
