#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// The user's store of secrets: generic-password items addressed by a service name
// and an account name. The application's store is the Secret Service
// (SecretServiceKeychain); tests install their own. Calls are synchronous and
// bounded in time; they may be made from any thread.
class Keychain
{
public:
    enum class Status
    {
        Ok,
        NotFound,
        Error
    };

    struct Result
    {
        Status status = Status::Error;
        QString message; // the store's own text for a failure; empty on success
    };

    struct ReadResult
    {
        Status status = Status::Error;
        QByteArray data; // the item's data when status is Ok
        QString message;
    };

    virtual ~Keychain() = default;

    virtual ReadResult read(const QString& service, const QString& account) = 0;
    // Removes every item of that service and account; NotFound when there was none.
    virtual Result remove(const QString& service, const QString& account) = 0;
    // Adds the item, or replaces the data of the item already there.
    virtual Result save(const QByteArray& data, const QString& service, const QString& account) = 0;

    // The process's store: the Secret Service unless another one was installed.
    static std::shared_ptr<Keychain> shared();
    // Replaces the store; nullptr puts back the Secret Service.
    static void install(std::shared_ptr<Keychain> keychain);
};
