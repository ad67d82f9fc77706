#include "upload/VeskPasteboardPromiseURLHandler.h"

#include "drops/VSKDrop.h"
#include "foundation/StatusItemServices.h"
#include "foundation/VeskPath.h"
#include "platform/Log.h"
#include "service/VeskSegmentEvent.h"
#include "upload/UploadNotices.h"
#include "upload/VeskPasteboardController.h"
#include "upload/VeskUploadController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>

VeskPasteboardPromiseURLHandler& VeskPasteboardPromiseURLHandler::sharedHandler()
{
    static VeskPasteboardPromiseURLHandler* handler = new VeskPasteboardPromiseURLHandler; // lives until exit
    return *handler;
}

bool VeskPasteboardPromiseURLHandler::handleURLForDraggingInfo(const QMimeData* drag,
                                                               const std::optional<VeskSegmentEvent>& event)
{
    if (!drag || !drag->hasFormat(VeskPasteboardController::PromisedFileNamesMimeType))
        return false;
    const QStringList names =
        QString::fromUtf8(drag->data(VeskPasteboardController::PromisedFileNamesMimeType))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (checkAndHandleWeblocURL(names, drag))
        return true;
    return handlePromisedFileNames(names, event);
}

bool VeskPasteboardPromiseURLHandler::checkAndHandleWeblocURL(const QStringList& names, const QMimeData* drag)
{
    for (const QString& name : names) {
        const QString suffix = QFileInfo(name).suffix();
        if (name.isEmpty() || (suffix != QStringLiteral("webloc") && suffix != QStringLiteral("url")))
            continue;
        if (drag && !drag->urls().isEmpty())
            return true;
    }
    return false;
}

bool VeskPasteboardPromiseURLHandler::handlePromisedFileNames(const QStringList& names,
                                                              const std::optional<VeskSegmentEvent>& event)
{
    const QString folder = VeskPath::uploadCacheDirectory();
    QDir().mkpath(folder);
    auto wait = std::make_shared<Wait>();
    for (const QString& name : names) {
        // A promised name is one file name inside the cache folder, never a path.
        const QString safe = VSKDrop::safePathComponent(name);
        if (!safe.isEmpty() && safe == name)
            wait->expected << QUrl::fromLocalFile(QDir(folder).filePath(safe));
    }
    if (wait->expected.isEmpty())
        return false;

    StatusItemServices::shared().showIndeterminateUploadProgress();
    wait->watcher = new QFileSystemWatcher(QStringList{folder}, this);
    m_waits.append(wait);

    const auto finish = [this, wait](bool complete, const std::optional<VeskSegmentEvent>& event) {
        if (!m_waits.contains(wait))
            return;
        m_waits.removeAll(wait);
        if (wait->watcher)
            wait->watcher->deleteLater();
        StatusItemServices::shared().setDefaultStatusItem();
        if (complete) {
            VeskUploadController::sharedController().uploadFiles(wait->expected, event);
        } else {
            Log::error(QStringLiteral("[upload] promised files did not arrive in time"));
            UploadNotices::error(QStringLiteral("Upload failed"),
                                 QStringLiteral("The dragged files did not arrive in time."));
        }
    };
    const auto check = [wait, finish, event] {
        for (const QUrl& url : std::as_const(wait->expected)) {
            const QFileInfo file(url.toLocalFile());
            if (file.isFile())
                wait->arrived.insert(url.toLocalFile());
        }
        if (wait->arrived.size() == wait->expected.size())
            finish(true, event);
    };
    connect(wait->watcher, &QFileSystemWatcher::directoryChanged, this, [check] { check(); });
    QTimer::singleShot(m_timeLimitMs, this, [finish, event] { finish(false, event); });
    // Files written before the watch began count too.
    QTimer::singleShot(0, this, [check] { check(); });
    return true;
}
