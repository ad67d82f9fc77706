#pragma once

#include "VSKPlan.h"

#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

// The signed-in account. Each property is read and written as one indivisible
// access, as the account is shared between the main thread and the request
// threads. Only "href", "uid", "email" and "plan" are archived; the tokens live
// in the token file and the rest comes again from the service.
class VSKAccount
{
public:
    VSKAccount() = default;
    VSKAccount(QString uid, QString email, QString token, QString refreshToken);

    // An account built from the account answer's dictionary ("jwt", "email",
    // "id", "confirmed", "recording", "gif", "plan_name", "plan_code",
    // "dashboard"), with the refresh token the caller has.
    static std::shared_ptr<VSKAccount> fromAccountDictionary(const QVariantMap& dictionary,
                                                             const QString& refreshToken);

    QString href() const;
    void setHref(const QString& href);
    QString uid() const;
    void setUid(const QString& uid);
    QString email() const;
    void setEmail(const QString& email);
    bool confirmed() const;
    void setConfirmed(bool confirmed);
    QString token() const;
    void setToken(const QString& token);
    QString refreshToken() const;
    void setRefreshToken(const QString& refreshToken);
    std::shared_ptr<VSKPlan> plan() const;
    void setPlan(std::shared_ptr<VSKPlan> plan);
    QString webURL() const;
    void setWebURL(const QString& url);
    QString organizationURL() const;
    void setOrganizationURL(const QString& url);
    QString organizationLabel() const;
    void setOrganizationLabel(const QString& label);
    QString shareURLPrefix() const;
    void setShareURLPrefix(const QString& prefix);
    QVariant retentionPolicy() const;
    void setRetentionPolicy(const QVariant& policy);

    // "Account: <e-mail> (<uid>), token? 1, plan: ..." — never the token itself.
    QString description() const;

    QVariantMap toArchive() const;
    // Nothing when the archive is not an account's.
    static std::shared_ptr<VSKAccount> fromArchive(const QVariantMap& archive);

private:
    mutable QMutex m_lock;
    QString m_href;
    QString m_uid;
    QString m_email;
    bool m_confirmed = false;
    QString m_token;
    QString m_refreshToken;
    std::shared_ptr<VSKPlan> m_plan;
    QString m_webURL;
    QString m_organizationURL;
    QString m_organizationLabel;
    QString m_shareURLPrefix;
    QVariant m_retentionPolicy;
};

#include <QMetaType>
Q_DECLARE_METATYPE(std::shared_ptr<VSKAccount>)
