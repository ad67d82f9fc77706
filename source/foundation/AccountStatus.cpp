#include "AccountStatus.h"

#include <QMutex>

namespace {
class NoAccount final : public AccountStatus
{
public:
    bool isProAccount() const override { return false; }
};

QMutex lock;
std::shared_ptr<AccountStatus>& current()
{
    static std::shared_ptr<AccountStatus> status = std::make_shared<NoAccount>();
    return status;
}
} // namespace

const AccountStatus& AccountStatus::shared()
{
    QMutexLocker locker(&lock);
    return *current();
}

void AccountStatus::install(std::shared_ptr<AccountStatus> status)
{
    QMutexLocker locker(&lock);
    current() = status ? std::move(status) : std::make_shared<NoAccount>();
}
