/*
 * Builds the signed-in account from the service's account answer, a Collection+JSON document or an
 * archive, and then guards it for use by several threads. The builders fill a new account before
 * anyone else can see it, which is why they write its fields without the lock. They share one
 * conversion that turns loosely typed values into text. Once an account is handed out, its
 * accessors take the lock for each read or write. An account read back from an archive has no
 * tokens until the caller sets them.
 */
#include "service/VSKAccount.h"

#include "drops/VeskDictionaryReader.h"
#include "service/VSKJSONCollection.h"
#include "service/VSKJSONItem.h"
#include "service/VSKPlanAnswer.h"

#include <QDateTime>

namespace {
// Written by toArchive and required by fromArchive; changing it would make existing archives
// unreadable.
const QString kArchiveClass = QStringLiteral("VSKAccount");

// Reads a text or a number as text, since ids may come as either: "42", 42 and 42.0 all give "42".
// A value of another type, such as a bool, a map or a missing entry, gives a null string.
QString textOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double: {
        const double d = value.toDouble();
        // Whole doubles go through an integer because Qt writes doubles with six significant
        // digits: 12345678.0 would otherwise read "1.23457e+07". A fraction such as 1.5 stays
        // "1.5".
        return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d);
    }
    default:
        // The null string matters: toArchive leaves out null fields but keeps empty ones.
        return {};
    }
}
} // namespace

// Leaves the plan null and confirmed false; both have to be set separately.
VSKAccount::VSKAccount(QString uid, QString email, QString token, QString refreshToken)
    : m_uid(std::move(uid)), m_email(std::move(email)), m_token(std::move(token)),
      m_refreshToken(std::move(refreshToken))
{
}

// Copies the account's own fields, then puts a new plan together in layers: plain values, what was
// known before, and finally the answer.
std::shared_ptr<VSKAccount> VSKAccount::fromAccountDictionary(const QVariantMap& dictionary,
                                                              const QString& refreshToken,
                                                              const VSKPlan* knownPlan)
{
    auto account = std::make_shared<VSKAccount>();
    account->m_token = textOf(dictionary.value(QStringLiteral("jwt")));
    account->m_refreshToken = refreshToken;
    account->m_email = textOf(dictionary.value(QStringLiteral("email")));
    account->m_uid = textOf(dictionary.value(QStringLiteral("id")));
    account->m_confirmed = dictionary.value(QStringLiteral("confirmed")).toBool();

    auto plan = std::make_shared<VSKPlan>();
    // The two limits are passed on as raw variants, so a missing key reaches the plan as an
    // invalid variant and not as zero.
    plan->setRecordingLimit(dictionary.value(QStringLiteral("recording")));
    plan->setGifRecordingLimit(dictionary.value(QStringLiteral("gif")));
    plan->setPlanName(textOf(dictionary.value(QStringLiteral("plan_name"))));
    plan->setPlanCode(textOf(dictionary.value(QStringLiteral("plan_code"))));
    plan->setExpiration(QDateTime::currentDateTimeUtc());
    // Only offers and limits are taken over; name, code and recording limits come from this answer
    // alone.
    if (knownPlan) {
        plan->setItems(knownPlan->items());
        plan->setLimits(knownPlan->limits());
    }
    // Has to run after the known offers and limits are copied, or they would overwrite the newer
    // ones in the answer.
    VSKPlanAnswer::read(dictionary, VSKPlanAnswer::Limits::Optional)
        .applyTo(*plan, QStringLiteral("[Account] account answer"));
    account->m_webURL = textOf(dictionary.value(QStringLiteral("dashboard")));
    account->m_plan = plan;
    return account;
}

// Leaves the plan null; accountWithCollection adds one afterwards.
std::shared_ptr<VSKAccount> VSKAccount::initWithCollectionItem(const VSKJSONItem& item)
{
    auto account = std::make_shared<VSKAccount>();
    account->setHref(item.href());
    const QVariantMap data = item.data();
    auto text = [&data](const char* key) {
        return textOf(VeskDictionaryReader::vsk_nonNullValueForKeyPath(data, QString::fromLatin1(key)));
    };
    account->m_uid = text("id");
    account->m_email = text("email");
    account->m_token = text("token");
    account->m_refreshToken = text("refreshToken");
    return account;
}

std::shared_ptr<VSKAccount> VSKAccount::accountWithCollection(const VSKJSONCollection& document)
{
    const QString type = QStringLiteral("type");
    const auto accountItem = document.itemForKey(type, QStringLiteral("account"));
    if (!accountItem)
        return nullptr;
    auto account = initWithCollectionItem(*accountItem);
    auto plan = std::make_shared<VSKPlan>();
    // The plan is created even when the document has no plan item; it then simply has no address.
    if (const auto planItem = document.itemForKey(type, QStringLiteral("plan")))
        plan->setHref(planItem->href());
    QList<std::shared_ptr<VSKPlanItem>> offers;
    // An item without a type compares unequal to "purchase" and is passed over.
    for (const VSKJSONItem& item : document.items())
        if (item.valueForKey(type) == QVariant(QStringLiteral("purchase")))
            offers.append(VSKPlanItem::initWithCollectionItem(item));
    // Set even when the list is empty, so a document without purchases gives a plan with no
    // offers, not an account without a plan.
    plan->setItems(offers);
    account->m_plan = plan;
    return account;
}

// Getters return copies, so a value stays usable after the lock is released. The lock covers one
// access only: two calls in a row may see values from before and after another thread's write.
#define KIVRA_ACCOUNT_PROPERTY(Type, getter, setter, member)                                                 \
    Type VSKAccount::getter() const                                                                          \
    {                                                                                                        \
        QMutexLocker locker(&m_lock);                                                                        \
        return member;                                                                                       \
    }                                                                                                        \
    void VSKAccount::setter(const Type& value)                                                               \
    {                                                                                                        \
        QMutexLocker locker(&m_lock);                                                                        \
        member = value;                                                                                      \
    }

// The header declares setConfirmed and setPlan with by-value parameters, which does not match the
// setter this macro makes, so those two pairs are written out below.
KIVRA_ACCOUNT_PROPERTY(QString, uid, setUid, m_uid)
KIVRA_ACCOUNT_PROPERTY(QString, email, setEmail, m_email)
KIVRA_ACCOUNT_PROPERTY(QString, token, setToken, m_token)
KIVRA_ACCOUNT_PROPERTY(QString, refreshToken, setRefreshToken, m_refreshToken)
KIVRA_ACCOUNT_PROPERTY(QString, webURL, setWebURL, m_webURL)
KIVRA_ACCOUNT_PROPERTY(QString, organizationURL, setOrganizationURL, m_organizationURL)
KIVRA_ACCOUNT_PROPERTY(QString, organizationLabel, setOrganizationLabel, m_organizationLabel)
KIVRA_ACCOUNT_PROPERTY(QString, shareURLPrefix, setShareURLPrefix, m_shareURLPrefix)
KIVRA_ACCOUNT_PROPERTY(QVariant, retentionPolicy, setRetentionPolicy, m_retentionPolicy)
#undef KIVRA_ACCOUNT_PROPERTY

bool VSKAccount::confirmed() const
{
    QMutexLocker locker(&m_lock);
    return m_confirmed;
}

void VSKAccount::setConfirmed(bool confirmed)
{
    QMutexLocker locker(&m_lock);
    m_confirmed = confirmed;
}

std::shared_ptr<VSKPlan> VSKAccount::plan() const
{
    // The lock protects the pointer, not the plan behind it; every caller shares the same plan
    // object.
    QMutexLocker locker(&m_lock);
    return m_plan;
}

void VSKAccount::setPlan(std::shared_ptr<VSKPlan> plan)
{
    QMutexLocker locker(&m_lock);
    m_plan = std::move(plan);
}

QString VSKAccount::description() const
{
    // The pointer is fetched once, so the null test and the call below use the same plan even if
    // setPlan runs meanwhile.
    const auto currentPlan = plan();
    return QStringLiteral("Account: %1 (%2), token? %3, plan: %4")
        .arg(email(), uid())
        .arg(token().isEmpty() ? 0 : 1)
        .arg(currentPlan ? currentPlan->description() : QStringLiteral("(null)"));
}

QVariantMap VSKAccount::toArchive() const
{
    QVariantMap archive{{QStringLiteral("$class"), kArchiveClass}};
    encodeObjectFields(archive);
    // One lock for all three fields, so that uid, email and plan in the archive belong to the same
    // moment.
    QMutexLocker locker(&m_lock);
    if (!m_uid.isNull())
        archive.insert(QStringLiteral("uid"), m_uid);
    if (!m_email.isNull())
        archive.insert(QStringLiteral("email"), m_email);
    // The plan is archived while the account's lock is held, so that code must not wait for
    // another thread that needs this account.
    if (m_plan)
        archive.insert(QStringLiteral("plan"), m_plan->toArchive());
    return archive;
}

std::shared_ptr<VSKAccount> VSKAccount::fromArchive(const QVariantMap& archive)
{
    // A missing "$class" reads as an empty string and is refused like a wrong one.
    if (archive.value(QStringLiteral("$class")).toString() != kArchiveClass)
        return nullptr;
    auto account = std::make_shared<VSKAccount>();
    // An address that is no text is left empty, like any other field.
    account->decodeObjectFields(archive);
    // A number archived by an older version reads back as its decimal text.
    account->m_uid = textOf(archive.value(QStringLiteral("uid")));
    account->m_email = textOf(archive.value(QStringLiteral("email")));
    const QVariant plan = archive.value(QStringLiteral("plan"));
    // A plan entry that is not a map is ignored, and the account comes back without a plan, so
    // callers must expect a null one.
    if (plan.typeId() == QMetaType::QVariantMap)
        account->m_plan = VSKPlan::fromArchive(plan.toMap());
    return account;
}
