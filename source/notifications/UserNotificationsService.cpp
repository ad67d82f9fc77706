/*
 * Keeps the one installed service. Callers get their own shared_ptr, so a service in use survives
 * a later install that replaces it.
 */
#include "notifications/UserNotificationsService.h"

#include "platform/GuardedValue.h"

namespace {
GuardedValue<std::shared_ptr<UserNotificationsService>>& service()
{
    static GuardedValue<std::shared_ptr<UserNotificationsService>> installed;
    return installed;
}
} // namespace

void UserNotificationsService::install(std::shared_ptr<UserNotificationsService> installed)
{
    service().set(std::move(installed));
}

std::shared_ptr<UserNotificationsService> UserNotificationsService::installed()
{
    return service().get();
}
