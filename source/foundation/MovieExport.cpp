/*
 * Keeps one replaceable conversion function behind a mutex and passes each request on to it.
 */
#include "foundation/MovieExport.h"

#include <QMutex>

namespace {
QMutex g_lock;
MovieExport::Exporter g_exporter;
} // namespace

void MovieExport::exportToMP4WithVideoPath(const QString& moviePath, Completion completion)
{
    Exporter exporter;
    {
        // Copied under the lock but called outside it, so a conversion may itself call install()
        // or start another export without a deadlock.
        QMutexLocker locker(&g_lock);
        exporter = g_exporter;
    }
    if (exporter) {
        exporter(moviePath, std::move(completion));
        return;
    }
    if (completion)
        completion(std::nullopt,
                   PlatformError{ErrorDomain, 1, {}, QStringLiteral("No MP4 conversion is available")});
}

void MovieExport::install(Exporter exporter)
{
    QMutexLocker locker(&g_lock);
    g_exporter = std::move(exporter);
}
