/*
 * Keeps one process-wide pointer to the installed services behind a mutex, and one serial queue
 * created on first use.
 */
#include "drops/DropCacheServices.h"

#include "platform/Dispatch.h"

#include <QMutex>

namespace {
QMutex lock;

std::shared_ptr<const DropCacheServices>& current()
{
    static std::shared_ptr<const DropCacheServices> services;
    return services;
}
} // namespace

std::shared_ptr<const DropCacheServices> DropCacheServices::shared()
{
    // The lock covers only copying the pointer; the caller's copy keeps the services alive if
    // install replaces them meanwhile.
    QMutexLocker locker(&lock);
    return current();
}

void DropCacheServices::install(std::shared_ptr<const DropCacheServices> services)
{
    QMutexLocker locker(&lock);
    current() = std::move(services);
}

SerialQueue& DropCacheServices::validationQueue()
{
    static SerialQueue queue(QStringLiteral("com.halvex.OrvaneMacOSX.drop-cache-validation"));
    return queue;
}
