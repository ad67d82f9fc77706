#pragma once

#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <optional>

class QMimeData;
#include "service/VeskSegmentEvent.h"

// Drags whose files do not exist yet: the source promises to write them into
// the upload cache folder. The handler waits until every promised file is
// there and then uploads them together; a file that has not arrived within the
// time limit ends the wait with a notice, and nothing is uploaded. Main thread.
class VeskPasteboardPromiseURLHandler final : public QObject
{
    Q_OBJECT
public:
    static VeskPasteboardPromiseURLHandler& sharedHandler();

    // Takes the drag's promised files (the names its promised-file type lists).
    // True when the drag was taken: a web location, or files being waited for.
    bool handleURLForDraggingInfo(const QMimeData* drag, const std::optional<VeskSegmentEvent>& event);
    // Waits for these names in the upload cache folder, then uploads them.
    bool handlePromisedFileNames(const QStringList& names, const std::optional<VeskSegmentEvent>& event);
    // A ".webloc" or ".url" name among the promised ones, with addresses on the
    // drag: taken, nothing uploaded.
    bool checkAndHandleWeblocURL(const QStringList& names, const QMimeData* drag);

    // How long promised files may take to arrive (milliseconds).
    void setTimeLimitMs(int milliseconds) { m_timeLimitMs = milliseconds; }
    // The waits still running.
    int pendingCount() const { return static_cast<int>(m_waits.size()); }

private:
    VeskPasteboardPromiseURLHandler() = default;

    struct Wait
    {
        QPointer<QFileSystemWatcher> watcher;
        QList<QUrl> expected;
        QSet<QString> arrived;
    };
    QList<std::shared_ptr<Wait>> m_waits;
    int m_timeLimitMs = 120000;
};
