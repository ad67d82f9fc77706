#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

// What code below the shell asks of the application's uploads: the automatic
// upload monitors, whether any upload runs, cancelling all of them, and the
// uploads of dropped files, of one file with its link, and of what the share
// tool left on the pasteboard "KivraPasteboard". Implemented by the shell
// (ApplicationServices); main thread. The defaults upload nothing.
class UploadServices
{
public:
    virtual ~UploadServices() = default;
    virtual void startUploadMonitors() {}
    virtual void stopUploadMonitors() {}
    virtual bool isUploading() const { return false; }
    // Drops still being created are deleted through the service; the
    // completion runs once all are cancelled.
    virtual void cancelAllUploads(std::function<void()> completion)
    {
        if (completion)
            completion();
    }
    // The files dropped on the status item.
    virtual void uploadFiles(const QList<QUrl>& urls);
    // Uploads the file as a new drop and answers, on the main thread, whether
    // it worked and the drop's share link (the default: false at once).
    virtual void uploadFileAndThen(const QString& path,
                                   std::function<void(bool ok, QString shareLink)> completion)
    {
        Q_UNUSED(path);
        if (completion)
            completion(false, QString());
    }
    virtual void uploadFromPasteboard();

    static UploadServices& shared();
};
