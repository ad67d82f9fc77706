#pragma once

#include "upload/ScreenshotFileStatus.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <memory>

class DirectoryWatcher;

// Uploads each new screenshot saved directly in the granted folder, once. The
// upload controller makes one for the stored folder each time automatic upload
// starts, and stops it before letting it go; a stopped monitor is not started
// again. Main thread only.
class VeskAutouploadMonitor final : public QObject
{
    Q_OBJECT

public:
    explicit VeskAutouploadMonitor(const QUrl& url = {}, QObject* parent = nullptr);
    ~VeskAutouploadMonitor() override;

    // Notes the start time and watches the folder for finished and moved-in
    // entries from now on.
    void startMonitoring();
    // Ends the watch and forgets the folder; the handled files stay known.
    void stopMonitoring();

    QUrl url() const { return m_url; }
    QDateTime startDate() const { return m_startDate; }
    bool isMonitoring() const;

signals:
    // A screenshot was handed to the upload controller.
    void screenshotHandedOver(const QUrl& url);

private:
    void handleEntry(const QString& name);

    QUrl m_url;
    QDateTime m_startDate;
    QSet<ScreenshotFileStatus::FileNumber> m_handledFiles;
    // Where the file system keeps no birth time: the folder's inodes at the
    // start, which never count as new.
    QSet<quint64> m_inodesAtStart;
    std::unique_ptr<DirectoryWatcher> m_events;
    quint64 m_generation = 0;
};
