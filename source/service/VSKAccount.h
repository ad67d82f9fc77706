#pragma once

#include <QMutex>
#include <QString>

// The signed-in account. Each property is read and written as one indivisible
// access, as the account is shared between the main thread and the request
// threads.
class VSKAccount
{
public:
    VSKAccount() = default;
    VSKAccount(QString uid, QString email, QString token, QString refreshToken);

    QString uid() const;
    void setUid(const QString& uid);
    QString email() const;
    void setEmail(const QString& email);
    QString token() const;
    void setToken(const QString& token);
    QString refreshToken() const;
    void setRefreshToken(const QString& refreshToken);

private:
    mutable QMutex m_lock;
    QString m_uid;
    QString m_email;
    QString m_token;
    QString m_refreshToken;
};
