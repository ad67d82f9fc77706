/*
 * Carries the notices' requests to the shared REST client and fits the client's callbacks to the
 * narrower completions of the interface. It keeps no state: each completion is moved into the
 * request it belongs to.
 */
#include "shell/KivraUserNotificationsService.h"

#include "service/VSKAPIv5.h"

void KivraUserNotificationsService::fetchNotices(bool viewed, const std::optional<QString>& createdBefore,
                                                 NoticesCompletion completion)
{
    // The completion has no place for an error, so the error stops here and the caller gets just
    // the list that came with it.
    VSKAPIv5::shared().getClientNotifications(
        viewed, createdBefore,
        [completion = std::move(completion)](QList<UserNotification> notices, std::optional<PlatformError>) {
            completion(std::move(notices));
        });
}

void KivraUserNotificationsService::markViewed(const UserNotification& notice, NoticeCompletion completion)
{
    VSKAPIv5::shared().markNotificationViewed(
        notice, true,
        [completion = std::move(completion)](std::optional<UserNotification> returned,
                                             std::optional<PlatformError>) {
            // Passed on still optional: an empty value is the one sign the completion gets that no
            // updated notice came back.
            completion(std::move(returned));
        });
}

void KivraUserNotificationsService::fetchDrop(const QString& identifier, DropCompletion completion)
{
    VSKAPIv5::shared().getDropWithId(identifier, std::move(completion));
}
