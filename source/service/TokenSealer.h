#pragma once

#include "service/TokenStoreError.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The token file's cryptography: HKDF-SHA256 key derivation and AES-256-GCM
// sealed boxes in their combined form (12-byte nonce, ciphertext, 16-byte tag).
class TokenSealer
{
public:
    static constexpr int kKeyLength = 32;
    static constexpr int kNonceLength = 12;
    static constexpr int kTagLength = 16;
    static constexpr int kSecretLength = 32;
    static constexpr int kMinimumBoxLength = kNonceLength + kTagLength;

    // The error of a box with fewer than kMinimumBoxLength bytes.
    static TokenStoreError tooShort(qsizetype size);

    // Bytes from the system's random source; nothing when it fails.
    static std::optional<QByteArray> randomBytes(int count);

    // HKDF-SHA256 over the input keying material and salt, with empty info, to
    // kKeyLength bytes.
    static std::optional<QByteArray> deriveKey(const QByteArray& inputKeyingMaterial, const QByteArray& salt);
    // The file key for one user: the secret as keying material, the MD5 text of
    // the user id as salt. A file sealed for one user id does not open for another.
    static std::optional<QByteArray> keyForUserId(const QByteArray& secret, const QString& userId);

    // Seals under a fresh random nonce; the combined box.
    static std::optional<QByteArray> seal(const QByteArray& plain, const QByteArray& key,
                                          TokenStoreError& error);
    // Opens a combined box; fewer than kNonceLength + kTagLength bytes, or a box
    // that fails authentication, is an error.
    static std::optional<QByteArray> open(const QByteArray& box, const QByteArray& key,
                                          TokenStoreError& error);
};
