/*
 * Holds the process's one keychain behind a mutex. shared() hands out a counted reference, so a
 * caller's store stays alive even after install() has put another in its place.
 */
#include "platform/Keychain.h"

#include "platform/SecretServiceKeychain.h"

#include <QMutex>

namespace {
QMutex lock;

std::shared_ptr<Keychain>& current()
{
    static std::shared_ptr<Keychain> keychain = std::make_shared<SecretServiceKeychain>();
    return keychain;
}
} // namespace

std::shared_ptr<Keychain> Keychain::shared()
{
    QMutexLocker locker(&lock);
    return current();
}

void Keychain::install(std::shared_ptr<Keychain> keychain)
{
    QMutexLocker locker(&lock);
    current() = keychain ? std::move(keychain) : std::make_shared<SecretServiceKeychain>();
}
