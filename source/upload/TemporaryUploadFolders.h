#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

// The folders where uploads that start from bytes (pasted images, text,
// captures) get a file before they are sent: "uploads/<upload uuid>/<name>" in
// the temporary folder. A folder outlives its upload, since the thumbnail panel
// and the annotation editor may still show its file; folders of uploads that
// ended long ago are removed at launch.
class TemporaryUploadFolders
{
public:
    TemporaryUploadFolders() = delete;

    // "<temporary folder>/uploads"; not made here.
    static QString root();
    // The folder of one upload; empty when the uuid cannot name one.
    static QString folderForUpload(const QString& uuid);

    // Folders whose newest entry is at least this old are left over.
    static constexpr qint64 MaximumAgeSeconds = 24 * 60 * 60;

    // The uuids of the uploads that may still read their folder: those running
    // and those queued for a retry. Main thread.
    static QSet<QString> uuidsInUse();

    // Removes every folder directly under root whose own time and whose
    // entries' times are all older than maxAgeSeconds before now, except the
    // folders named in inUse and those of uploads staged as failed (an entry
    // of the same name in failedUploadsFolder). Links and plain files are left
    // alone. Answers how many folders were removed. Any thread.
    static int removeEnded(const QString& root, const QString& failedUploadsFolder,
                           const QSet<QString>& inUse, const QDateTime& now,
                           qint64 maxAgeSeconds = MaximumAgeSeconds);

    // The launch clean-up: takes the uuids in use here, then removes the
    // ended folders on a background thread and logs how many went.
    static void removeEndedInBackground();
};
