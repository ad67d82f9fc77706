#include "VSKAccount.h"

VSKAccount::VSKAccount(QString uid, QString email, QString token, QString refreshToken)
    : m_uid(std::move(uid)), m_email(std::move(email)), m_token(std::move(token)),
      m_refreshToken(std::move(refreshToken))
{
}

#define KIVRA_LOCKED_PROPERTY(getter, setter, member)                                                              \
    QString VSKAccount::getter() const                                                                             \
    {                                                                                                              \
        QMutexLocker locker(&m_lock);                                                                              \
        return member;                                                                                             \
    }                                                                                                              \
    void VSKAccount::setter(const QString& value)                                                                  \
    {                                                                                                              \
        QMutexLocker locker(&m_lock);                                                                              \
        member = value;                                                                                            \
    }

KIVRA_LOCKED_PROPERTY(uid, setUid, m_uid)
KIVRA_LOCKED_PROPERTY(email, setEmail, m_email)
KIVRA_LOCKED_PROPERTY(token, setToken, m_token)
KIVRA_LOCKED_PROPERTY(refreshToken, setRefreshToken, m_refreshToken)

#undef KIVRA_LOCKED_PROPERTY
