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
    m_confirmed.reset();
    m_plan.reset();
}

bool VeskAccountController::hasValidAccount() const
{
    const auto current = account();
    return current && !current->token().isEmpty();
}

void VeskAccountController::setAccountConfirmed(bool confirmed, const VSKAccount* forAccount)
{
    QMutexLocker locker(&m_lock);
    if (m_account && (!forAccount || forAccount == m_account.get()))
        m_confirmed = confirmed;
}

std::optional<bool> VeskAccountController::accountConfirmed() const
{
    QMutexLocker locker(&m_lock);
    return m_confirmed;
}

void VeskAccountController::updatePlan(const PlanDetails& plan, const VSKAccount* forAccount)
{
    QMutexLocker locker(&m_lock);
    if (m_account && (!forAccount || forAccount == m_account.get()))
        m_plan = plan;
}

std::optional<VeskAccountController::PlanDetails> VeskAccountController::plan() const
{
    QMutexLocker locker(&m_lock);
    return m_plan;
}
