#include "VeskAccountController.h"

VeskAccountController& VeskAccountController::sharedController()
{
    static VeskAccountController controller;
    return controller;
}

std::shared_ptr<VSKAccount> VeskAccountController::account() const
{
    QMutexLocker locker(&m_lock);
    return m_account;
}

void VeskAccountController::setAccount(std::shared_ptr<VSKAccount> account)
{
    QMutexLocker locker(&m_lock);
    m_account = std::move(account);
}

bool VeskAccountController::hasValidAccount() const
{
    const auto current = account();
    return current && !current->token().isEmpty();
}
