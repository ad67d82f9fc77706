/*
 * Keeps what scrolling captures work with: the help window, a folder for frames, the manager of
 * the frame jobs and the grab tool. The window, the manager and the tool are made when first asked
 * for. prepareStorage() sets the folder that tempPath() then answers, while cleanStorage() removes
 * old folders on a pool thread. m_lock guards the folder and the job manager, which several
 * threads use; the window and the tool belong to the main thread.
 */
#include "capture/ScrollCaptureKivraFeature.h"

#include "capture/ImageCaptureJob.h"
#include "capture/ImageSimilarityJob.h"
#include "capture/ImageStitchJob.h"
#include "capture/ScrollCaptureManager.h"
#include "capture/ScrollingScreenshotWizard.h"
#include "foundation/VeskPath.h"
#include "platform/Dispatch.h"
#include "platform/JobCreator.h"
#include "platform/JobManager.h"
#include "platform/desktop/ScreenshotTool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

namespace {
std::function<std::unique_ptr<JobCreator>()>& creatorFactory()
{
    static std::function<std::unique_ptr<JobCreator>()> factory;
    return factory;
}

class FrameJobCreator final : public JobCreator
{
public:
    std::unique_ptr<Job> create(const QString& type, const QVariantMap& params) override
    {
        return ScrollCaptureKivraFeature::makeFrameJob(type, params);
    }
};
} // namespace

ScrollCaptureKivraFeature::ScrollCaptureKivraFeature() : KivraFeature(QString::fromLatin1(name)) {}

// Defined here, where JobManager is a complete type, as the unique_ptr to it needs.
ScrollCaptureKivraFeature::~ScrollCaptureKivraFeature() = default;

ScrollCaptureKivraFeature& ScrollCaptureKivraFeature::shared()
{
    return ScrollCaptureManager::shared();
}

ScrollingScreenshotWizard* ScrollCaptureKivraFeature::helpWizardWindow()
{
    if (!m_helpWizardWindow) {
        m_helpWizardWindow = new ScrollingScreenshotWizard;
        // The window has no parent that would delete it, so quitting has to.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         m_helpWizardWindow.data(), &QObject::deleteLater);
    }
    return m_helpWizardWindow;
}

void ScrollCaptureKivraFeature::releaseHelpWizardWindow()
{
    if (m_helpWizardWindow) {
        m_helpWizardWindow->close();
        m_helpWizardWindow->deleteLater();
    }
    // Cleared at once, since deleteLater() leaves the object alive until the event loop runs.
    m_helpWizardWindow = nullptr;
}

QUrl ScrollCaptureKivraFeature::storageFolder()
{
    return QUrl::fromLocalFile(VeskPath::temporaryDirectory() +
                               QStringLiteral("com.halvex.OrvaneMacOSX/ScrollingCapture"));
}

bool ScrollCaptureKivraFeature::prepareStorage(const QUrl& folder, QString* error)
{
    const QString path = folder.toLocalFile();
    if (!QFileInfo::exists(path) && !QDir().mkpath(path)) {
        if (error)
            *error = QStringLiteral("The folder %1 could not be created.").arg(path);
        return false;
    }
    log(QStringLiteral("Capturing to path: ") + path);
    QMutexLocker locker(&m_lock);
    m_tempPath = folder;
    return true;
}

QUrl ScrollCaptureKivraFeature::tempPath() const
{
    QMutexLocker locker(&m_lock);
    return m_tempPath;
}

void ScrollCaptureKivraFeature::cleanStorage()
{
    Dispatch::background([this] {
        QString error;
        if (purgeStorage(std::nullopt, &error))
            log(QStringLiteral("storage cleaned"));
        else
            log(QStringLiteral("storage cleaning error: ") + error);
    });
}

std::optional<QDateTime> ScrollCaptureKivraFeature::creationDate(const QString& path)
{
    struct statx info = {};
    const QByteArray encoded = QFile::encodeName(path);
    if (statx(AT_FDCWD, encoded.constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_CTIME, &info) != 0)
        return std::nullopt;
    // stx_mask tells whether the file system supplied a birth time. A stamp of 12 s and 345678901
    // ns becomes 12345 ms.
    const statx_timestamp stamp = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_ctime;
    return QDateTime::fromMSecsSinceEpoch(qint64(stamp.tv_sec) * 1000 + stamp.tv_nsec / 1000000);
}

bool ScrollCaptureKivraFeature::purgeStorage(const std::optional<QUrl>& folder, QString* error,
                                             const QDateTime& now)
{
    auto remove = [error](const QString& path) {
        const QFileInfo info(path);
        // exists() follows links, so a link to nothing needs the second test. Links are removed as
        // files, which leaves their targets alone, and a path that is not there counts as removed.
        if (!info.exists() && !info.isSymLink())
            return true;
        const bool removed =
            info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
        if (!removed && error)
            *error = QStringLiteral("%1 could not be removed.").arg(path);
        return removed;
    };
    if (folder)
        return remove(folder->toLocalFile());

    const QDir storage(storageFolder().toLocalFile());
    if (!storage.exists())
        return true;
    const QStringList names =
        storage.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // With now on the 20th at 10:00 the limit is the 13th at 10:00: an item made at that moment
    // goes, one made a minute later stays. An item of unknown age stays as well.
    const QDateTime cutOff = now.addDays(-7);
    for (const QString& name : names) {
        const QString item = storageFolder().toLocalFile() + QLatin1Char('/') + name;
        const auto created = creationDate(item);
        if (!created || !cutOff.isValid())
            continue;
        if (cutOff < *created)
            continue;
        if (!remove(item))
            return false;
    }
    return true;
}

JobManager& ScrollCaptureKivraFeature::jobManager()
{
    // Held while the manager is made, so two threads cannot make two. The installed factory runs
    // under this lock and must not call jobManager() or tempPath(), which would wait for it
    // forever.
    QMutexLocker locker(&m_lock);
    if (!m_manager) {
        auto creator = creatorFactory() ? creatorFactory()() : std::unique_ptr<JobCreator>();
        if (!creator)
            creator = std::make_unique<FrameJobCreator>();
        m_manager = std::make_unique<JobManager>(std::move(creator), QStringLiteral("scrolling"));
    }
    return *m_manager;
}

// Has to come before the first jobManager() call, as a manager already made keeps its creator.
void ScrollCaptureKivraFeature::setJobCreatorFactory(std::function<std::unique_ptr<JobCreator>()> factory)
{
    creatorFactory() = std::move(factory);
}

std::unique_ptr<Job> ScrollCaptureKivraFeature::makeFrameJob(const QString& type, const QVariantMap& params)
{
    if (type == QLatin1String(ImageCaptureJob::TypeName))
        return ImageCaptureJob::create(params);
    if (type == QLatin1String(ImageSimilarityJob::TypeName))
        return ImageSimilarityJob::create(params);
    if (type == QLatin1String(ImageStitchJob::TypeName))
        return ImageStitchJob::create(params);
    return nullptr;
}

ScreenshotTool* ScrollCaptureKivraFeature::screenshotTool()
{
    // The application owns the tool; should it be deleted, the QPointer turns null and no stale
    // pointer is returned.
    if (!m_tool)
        m_tool = new ScreenshotTool(QCoreApplication::instance());
    return m_tool;
}
