#include "foundation/PermissionsCheck.h"

#include <QMutex>

#include <vector>

namespace {
QMutex lock;
std::shared_ptr<PermissionsCheck>& current()
{
    static std::shared_ptr<PermissionsCheck> check = std::make_shared<PermissionsCheck>();
    return check;
}
} // namespace

bool PermissionsCheck::hasPermission(int) const
{
    return false;
}

const PermissionsCheck& PermissionsCheck::shared()
{
    QMutexLocker locker(&lock);
    return *current();
}

void PermissionsCheck::install(std::shared_ptr<PermissionsCheck> check)
{
    QMutexLocker locker(&lock);
    // Callers may still hold a reference to the one being replaced; it is kept
    // alive until exit.
    static std::vector<std::shared_ptr<PermissionsCheck>> retired;
    retired.push_back(current());
    current() = check ? std::move(check) : std::make_shared<PermissionsCheck>();
}
