#include "foundation/AccountStatus.h"

#include <QMutex>

#include <vector>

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
    // Callers may still hold a reference to the one being replaced; it is kept
    // alive until exit.
    static std::vector<std::shared_ptr<AccountStatus>> retired;
    retired.push_back(current());
    current() = status ? std::move(status) : std::make_shared<NoAccount>();
}
