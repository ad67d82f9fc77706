#pragma once

#include "VSKAccount.h"

#include <QMutex>

#include <memory>
#include <optional>

// Owns the signed-in account and hands it to every subsystem.
class VeskAccountController
{
public:
    static VeskAccountController& sharedController();

    std::shared_ptr<VSKAccount> account() const;
    void setAccount(std::shared_ptr<VSKAccount> account);
    // An account is signed in and holds a token.
    bool hasValidAccount() const;

    // What the push channel learns of the signed-in account: whether its
    // e-mail address is confirmed, and the plan of the organisation it works
    // in. Kept here for the account signed in when they were set (a new
    // setAccount forgets them) until the account record carries them itself;
    // the setters do nothing while no account is signed in, or when an
    // account is named and it is no longer the signed-in one.
    struct PlanDetails
    {
        QString planName;
        QString planCode;
        bool planTrial = false;
        qint64 gifRecordingLimit = 0;
        qint64 recordingLimit = 0;
    };
    void setAccountConfirmed(bool confirmed, const VSKAccount* forAccount = nullptr);
    std::optional<bool> accountConfirmed() const;
    void updatePlan(const PlanDetails& plan, const VSKAccount* forAccount = nullptr);
    std::optional<PlanDetails> plan() const;

private:
    VeskAccountController() = default;
    mutable QMutex m_lock;
    std::shared_ptr<VSKAccount> m_account;
    std::optional<bool> m_confirmed;
    std::optional<PlanDetails> m_plan;
};
