#pragma once

#include "drops/VSKObject.h"
#include "service/VSKPlan.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class VSKJSONCollection;
class VSKJSONItem;

// The signed-in account. Each property is read and written as one indivisible
// access, as the account is shared between the main thread and the request
// threads. Only "href", "uid", "email" and "plan" are archived; the tokens live
// in the token file and the rest comes again from the service.
class VSKAccount : public VSKObject
{
public:
    VSKAccount() = default;
    VSKAccount(QString uid, QString email, QString token, QString refreshToken);

    // An account built from the account answer's dictionary ("jwt", "email",
    // "id", "confirmed", "recording", "gif", "plan_name", "plan_code",
    // "dashboard"), with the refresh token the caller has. The plan starts
    // with the offers and limits of the plan already known for this account,
    // if any; the answer's "items" and "limits" replace them when it carries
    // usable ones.
    static std::shared_ptr<VSKAccount> fromAccountDictionary(const QVariantMap& dictionary,
                                                             const QString& refreshToken,
                                                             const VSKPlan* knownPlan = nullptr);

    // From an "account" item of a Collection+JSON document: its address, then
    // "id", "email", "token" and "refreshToken" of its data.
    static std::shared_ptr<VSKAccount> initWithCollectionItem(const VSKJSONItem& item);
    // The account of a Collection+JSON document: built from the last "account"
    // item, with a plan holding the last "plan" item's address and, as its
    // offers, every "purchase" item in the document's order. Nothing when the
    // document has no account item.
    static std::shared_ptr<VSKAccount> accountWithCollection(const VSKJSONCollection& document);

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
