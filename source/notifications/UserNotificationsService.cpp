#include "UserNotificationsService.h"

#include <QMutex>

namespace {
QMutex& serviceLock()
{
    static QMutex lock;
    return lock;
}

std::shared_ptr<UserNotificationsService>& service()
{
    static std::shared_ptr<UserNotificationsService> installed;
    return installed;
}
} // namespace

void UserNotificationsService::install(std::shared_ptr<UserNotificationsService> installed)
{
    QMutexLocker locker(&serviceLock());
    service() = std::move(installed);
}

std::shared_ptr<UserNotificationsService> UserNotificationsService::installed()
{
    QMutexLocker locker(&serviceLock());
    return service();
}
