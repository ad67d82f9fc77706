#pragma once

#include <memory>

// The little the foundation needs to know of the signed-in account: whether it is
// on a paid plan. The account controller installs the real answer; until then no
// account is signed in, so nothing is paid.
class AccountStatus
{
public:
    virtual ~AccountStatus() = default;
    virtual bool isProAccount() const = 0;

    static const AccountStatus& shared();
    static void install(std::shared_ptr<AccountStatus> status);
};
