#pragma once

#include "notifications/UserNotificationsService.h"

// The notices' side of the REST client: pages of notices, marking one viewed
// and fetching a drop, through VSKAPIv5.
class KivraUserNotificationsService final : public UserNotificationsService
{
public:
    void fetchNotices(bool viewed, const std::optional<QString>& createdBefore,
                      NoticesCompletion completion) override;
    void markViewed(const UserNotification& notice, NoticeCompletion completion) override;
    void fetchDrop(const QString& identifier, DropCompletion completion) override;
};
