#pragma once

#include "drops/VSKDrop.h"
#include "foundation/PlatformError.h"
#include "foundation/UserNotification.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// What the notices ask of the web service: a page of in-app notices, marking
// one viewed and a drop a notice opens. The application installs the REST
// client's side at start-up; without one nothing is asked and no completion
// runs. Completions may run on any thread.
class UserNotificationsService
{
public:
    virtual ~UserNotificationsService() = default;

    using NoticesCompletion = std::function<void(QList<UserNotification> notices)>;
    using NoticeCompletion = std::function<void(std::optional<UserNotification> notice)>;
    using DropCompletion = std::function<void(VSKDropRef drop, std::optional<PlatformError> error)>;

    // At most one page of notices: the viewed ones or the others, older than
    // `createdBefore` when given; an empty list on any failure.
    virtual void fetchNotices(bool viewed, const std::optional<QString>& createdBefore,
                              NoticesCompletion completion) = 0;
    // The notice as the service has it after it was marked viewed.
    virtual void markViewed(const UserNotification& notice, NoticeCompletion completion) = 0;
    virtual void fetchDrop(const QString& identifier, DropCompletion completion) = 0;

    // The installed service, or null; null uninstalls.
    static void install(std::shared_ptr<UserNotificationsService> service);
    static std::shared_ptr<UserNotificationsService> installed();
};
