#include "foundation/ApplicationServices.h"

#include "platform/Log.h"

#include <QMutex>

#include <vector>

namespace {
// Overrides only these four requests; the other roles' requests fall through to the defaults of
// their base classes.
class LoggingServices final : public ApplicationServices
{
public:
    void notifyError(const QString& title, const QString& description) override
    {
        Log::info(QStringLiteral("[notice] %1 %2").arg(title, description));
    }
    void showModalAlert(const QString& message, const QString&) override
    {
        Log::info(QStringLiteral("[notice] alert: %1").arg(message));
    }
    void signOut(const QString&) override { Log::info(QStringLiteral("[notice] sign-out requested")); }
    void showMainWindow() override { Log::info(QStringLiteral("[notice] main window requested")); }
};

QMutex lock;
std::shared_ptr<ApplicationServices>& current()
{
    static std::shared_ptr<ApplicationServices> services = std::make_shared<LoggingServices>();
    return services;
}
} // namespace

ApplicationServices& ApplicationServices::shared()
{
    // Held only while the pointer is read, so the services themselves run unlocked.
    QMutexLocker locker(&lock);
    return *current();
}

void ApplicationServices::install(std::shared_ptr<ApplicationServices> services)
{
    QMutexLocker locker(&lock);
    // Callers may still hold a reference to the one being replaced; it is kept
    // alive until exit.
    static std::vector<std::shared_ptr<ApplicationServices>> retired;
    retired.push_back(current());
    // Null brings back a logging object, so shared() can dereference without a check.
    current() = services ? std::move(services) : std::make_shared<LoggingServices>();
}
