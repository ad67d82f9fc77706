/*
 * Builds default names for upload files and keeps the one naming the whole process shares, created
 * on first use and swapped or handed out under a single mutex.
 */
#include "foundation/UploadFileNaming.h"

#include <QDateTime>
#include <QLocale>
#include <QMutex>

namespace {
QMutex lock;

std::shared_ptr<const UploadFileNaming>& current()
{
    static std::shared_ptr<const UploadFileNaming> naming = std::make_shared<UploadFileNaming>();
    return naming;
}
} // namespace

QString UploadFileNaming::filenameWithType(const QString& type, const QString& extension) const
{
    const QString timestamp = QLocale::system().toString(QDateTime::currentDateTime(),
                                                         QStringLiteral("yyyy-MM-dd 'at' h.mm.ss AP"));
    return QStringLiteral("%1 %2.%3").arg(type, timestamp, extension);
}

std::shared_ptr<const UploadFileNaming> UploadFileNaming::shared()
{
    QMutexLocker locker(&lock);
    return current();
}

void UploadFileNaming::install(std::shared_ptr<const UploadFileNaming> naming)
{
    QMutexLocker locker(&lock);
    // Callers that already took the old naming from `shared()` keep it alive through their own
    // pointer; only later calls see the new one.
    current() = naming ? std::move(naming) : std::make_shared<UploadFileNaming>();
}
