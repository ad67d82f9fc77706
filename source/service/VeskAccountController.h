#pragma once

#include "VSKAccount.h"

#include <QMutex>

#include <memory>

// Owns the signed-in account and hands it to every subsystem.
class VeskAccountController
{
public:
    static VeskAccountController& sharedController();

    std::shared_ptr<VSKAccount> account() const;
    void setAccount(std::shared_ptr<VSKAccount> account);
    // An account is signed in and holds a token.
    bool hasValidAccount() const;

private:
    VeskAccountController() = default;
    mutable QMutex m_lock;
    std::shared_ptr<VSKAccount> m_account;
};
