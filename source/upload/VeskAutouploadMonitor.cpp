/*
 * Turns folder events into uploads: startMonitoring notes the time and sets up a DirectoryWatcher,
 * and handleEntry puts each reported name through a row of checks before handing the file to the
 * upload controller. What counts as new rests on m_startDate, on m_inodesAtStart where birth times
 * are lacking, and on m_handledFiles for files already taken. m_generation ties the background
 * listing to the run that asked for it.
 */
#include "upload/VeskAutouploadMonitor.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/KivraConstants.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/desktop/DirectoryWatcher.h"
#include "service/VeskSegmentEvent.h"
#include "upload/ScreenshotFolderScan.h"
#include "upload/UploadURLChecks.h"
#include "upload/VeskUploadController.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

// A file written over more than this after it was made is no fresh
// screenshot.
constexpr qint64 LatestModificationMs = 3000;

QString folderPath(const QUrl& url)
{
    return QDir::cleanPath(url.toLocalFile());
}

} // namespace

VeskAutouploadMonitor::VeskAutouploadMonitor(const QUrl& url, QObject* parent) : QObject(parent), m_url(url)
{
}

VeskAutouploadMonitor::~VeskAutouploadMonitor()
{
    stopMonitoring();
}

bool VeskAutouploadMonitor::isMonitoring() const
{
    return m_events && m_events->isWatching();
}

void VeskAutouploadMonitor::startMonitoring()
{
    // Taken before the watch begins, so a file made while the watch is being set up does not count
    // as older than the start.
    m_startDate = ScreenshotFileStatus::fileSystemNow();
    const QString folder = folderPath(m_url);
    m_events = std::make_unique<DirectoryWatcher>();
    QPointer<VeskAutouploadMonitor> self(this);
    if (!m_events->watchEntriesWithPath(folder, [self](const QString& name) {
            if (self)
                self->handleEntry(name);
        })) {
        Log::warning(
            QStringLiteral("[autoupload] can't watch folder %1 (access denied or missing)").arg(folder));
        return;
    }
    Log::info(QStringLiteral("[autoupload] uploading new screenshots saved in %1").arg(folder));
    if (ScreenshotFileStatus::hasBirthTimes(folder))
        return;
    // Without birth times an old file renamed or touched looks new by its
    // change time: remember what is there now.
    const quint64 generation = ++m_generation;
    // The folder is listed off the main thread, and the result is stored back on it, where self is
    // looked at. If stopMonitoring has run meanwhile, the generation differs and the late listing
    // is dropped.
    Dispatch::background([self, folder, generation] {
        const auto listing = ScreenshotFolderScan::list(folder);
        Dispatch::onMainThread([self, generation, inodes = listing.inodes] {
            if (self && self->m_generation == generation)
                self->m_inodesAtStart = inodes;
        });
    });
}

void VeskAutouploadMonitor::stopMonitoring()
{
    ++m_generation;
    if (m_events) {
        m_events->stop();
        m_events.reset();
    }
    m_url = QUrl();
}

void VeskAutouploadMonitor::handleEntry(const QString& name)
{
    if (!isMonitoring())
        return;
    const QString folder = folderPath(m_url);
    const QString path = folder + u'/' + name;
    // Only direct entries pass: a name such as "sub/a.png" resolves to the parent folder/sub and
    // is ignored.
    if (QFileInfo(path).absolutePath() != folder)
        return;
    const ScreenshotFileStatus status = ScreenshotFileStatus::read(path);
    if (!status.exists()) {
        Log::info(QStringLiteral("[autoupload] %1 was gone before it could be read").arg(name));
        return;
    }
    if (!status.isRegularFile())
        return;
    const QDateTime created = status.creationDate();
    // A file dated exactly at the start still counts as new; only earlier ones are refused.
    if (!created.isValid() || created < m_startDate)
        return;
    if (!status.hasBirthTime() && m_inodesAtStart.contains(status.fileNumber().inode))
        return;
    // A file made at 12:00:00 and last written at 12:00:02 passes with 2000 ms; one written at
    // 12:00:04 is refused with 4000.
    if (created.msecsTo(status.modificationDate()) > LatestModificationMs)
        return;
    if (!UploadURLChecks::isScreenshotPath(path))
        return;
    // Files are known by file number and not by name, so one renamed after its upload is not sent
    // again.
    if (m_handledFiles.contains(status.fileNumber()))
        return;
    // Recorded only after every check has passed, so a file refused now, say for its name, is
    // judged afresh at its next event. It is recorded before the upload, so a further event for
    // the same file stops above.
    m_handledFiles.insert(status.fileNumber());

    const QUrl url = QUrl::fromLocalFile(path);
    Log::info(QStringLiteral("[autoupload] uploading new screenshot %1").arg(name));
    VeskUploadController::sharedController().uploadFiles(
        {url},
        VeskSegmentEvent::eventDropCreatedWithUploadSource(KivraConstants::TrackUploadSourceScreenshot));
    AnalyticsReporter::shared().trackEvent(KivraConstants::TrackIdTakeScreenshot,
                                           {{QStringLiteral("type"), QStringLiteral("system")}},
                                           KivraConstants::TrackCampaignMediumAuto);
    // Tells only that the file was handed over; the upload itself may still fail.
    emit screenshotHandedOver(url);
}
