#pragma once

#include <QString>

#include <memory>

// The little the foundation needs to know of the signed-in account: whether it is
// on a paid plan, and who it is. The account controller installs the real answer; until then no
// account is signed in, so nothing is paid.
class AccountStatus
{
public:
    virtual ~AccountStatus() = default;
    virtual bool isProAccount() const = 0;
    // The signed-in account's user id and e-mail; empty when nobody is signed in.
    virtual QString userId() const { return {}; }
    virtual QString email() const { return {}; }

    static const AccountStatus& shared();
    static void install(std::shared_ptr<AccountStatus> status);
};
