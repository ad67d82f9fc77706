/*
 * Derives file keys, and seals and opens the token file's contents with OpenSSL's EVP interface. A
 * key comes from keyForUserId, which runs deriveKey, and is then passed to seal or open. Both
 * check the sizes they depend on before touching the cipher, and return nothing with the error
 * filled in when a step fails. No state is kept between calls except OpenSSL's error queue, which
 * the failure paths of the cipher steps empty.
 */
#include "service/TokenSealer.h"

#include "foundation/URLs.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <memory>

namespace {
struct KdfFree
{
    void operator()(EVP_KDF* kdf) const { EVP_KDF_free(kdf); }
};
struct KdfContextFree
{
    void operator()(EVP_KDF_CTX* context) const { EVP_KDF_CTX_free(context); }
};
struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// The non-const data() detaches a shared array first, so writing through the pointer leaves other
// copies alone. The pointer holds only until the array is resized.
unsigned char* bytes(QByteArray& data)
{
    return reinterpret_cast<unsigned char*>(data.data());
}

const unsigned char* bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

// Takes the oldest entry of OpenSSL's error queue as the reason and drops the rest, so that a
// later failure does not report a stale one. With an empty queue the message is just the step, as
// in "Making a nonce failed".
TokenStoreError cryptoError(const char* step)
{
    const unsigned long code = ERR_get_error();
    char text[256] = {};
    if (code != 0)
        ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return {TokenStoreError::Code::Crypto,
            QStringLiteral("%1 failed%2")
                .arg(QLatin1String(step), code ? QStringLiteral(": ") + QLatin1String(text) : QString())};
}

TokenStoreError badKey()
{
    return {TokenStoreError::Code::Crypto, QStringLiteral("The file key has the wrong length")};
}
} // namespace

TokenStoreError TokenSealer::tooShort(qsizetype size)
{
    return {TokenStoreError::Code::TooShort,
            QStringLiteral("The token file holds %1 bytes, fewer than a sealed box needs (%2)")
                .arg(size)
                .arg(kMinimumBoxLength)};
}

std::optional<QByteArray> TokenSealer::randomBytes(int count)
{
    // The array starts uninitialized and is handed out only when RAND_bytes has filled it.
    QByteArray data(count, Qt::Uninitialized);
    if (RAND_bytes(bytes(data), count) != 1)
        return std::nullopt;
    return data;
}

std::optional<QByteArray> TokenSealer::deriveKey(const QByteArray& inputKeyingMaterial,
                                                 const QByteArray& salt)
{
    const std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_HKDF, nullptr));
    if (!kdf)
        return std::nullopt;
    const std::unique_ptr<EVP_KDF_CTX, KdfContextFree> context(EVP_KDF_CTX_new(kdf.get()));
    if (!context)
        return std::nullopt;
    // OpenSSL only reads these buffers; its parameter type is not const.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>(SN_sha256), 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY,
                                          const_cast<char*>(inputKeyingMaterial.constData()),
                                          size_t(inputKeyingMaterial.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.constData()),
                                          size_t(salt.size())),
        OSSL_PARAM_construct_end(),
    };
    // HKDF produces as many bytes as the buffer holds, so the size of this array sets the key
    // length.
    QByteArray key(kKeyLength, Qt::Uninitialized);
    if (EVP_KDF_derive(context.get(), bytes(key), size_t(key.size()), params) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    return key;
}

std::optional<QByteArray> TokenSealer::keyForUserId(const QByteArray& secret, const QString& userId)
{
    // The salt is the MD5 as text, not as raw digest bytes. A change in that text, even of letter
    // case, would give another key and leave existing files unreadable.
    return deriveKey(secret, URLs::MD5(userId).toUtf8());
}

std::optional<QByteArray> TokenSealer::seal(const QByteArray& plain, const QByteArray& key,
                                            TokenStoreError& error)
{
    if (key.size() != kKeyLength) {
        error = badKey();
        return std::nullopt;
    }
    const auto nonce = randomBytes(kNonceLength);
    if (!nonce) {
        error = cryptoError("Making a nonce");
        return std::nullopt;
    }
    const CipherContext context(EVP_CIPHER_CTX_new());
    QByteArray box = *nonce;
    // Sized before cipherText is taken, since a resize may move the buffer. The nonce stays in
    // front: 100 plain bytes give a box of 128, with the nonce at 0 to 11, ciphertext at 12 to 111
    // and tag at 112 to 127.
    box.resize(kNonceLength + plain.size() + kTagLength);
    unsigned char* cipherText = bytes(box) + kNonceLength;
    int written = 0;
    int finalWritten = 0;
    // The order matters: the cipher is chosen first, then the nonce length, and only then are key
    // and nonce set. The tag can be fetched only after the final step. GCM adds no padding, so the
    // ciphertext must be exactly as long as the plain text.
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) != 1 ||
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(*nonce)) != 1 ||
        EVP_EncryptUpdate(context.get(), cipherText, &written, bytes(plain), int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), cipherText + written, &finalWritten) != 1 ||
        written + finalWritten != plain.size() ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagLength, cipherText + plain.size()) !=
            1) {
        error = cryptoError("Sealing the token record");
        return std::nullopt;
    }
    return box;
}

std::optional<QByteArray> TokenSealer::open(const QByteArray& box, const QByteArray& key,
                                            TokenStoreError& error)
{
    // Checked first so that cipherLength below cannot be negative. A box of 28 bytes passes and
    // holds an empty record; one of 27 is too short.
    if (box.size() < kMinimumBoxLength) {
        error = tooShort(box.size());
        return std::nullopt;
    }
    if (key.size() != kKeyLength) {
        error = badKey();
        return std::nullopt;
    }
    const qsizetype cipherLength = box.size() - kNonceLength - kTagLength;
    const QByteArray nonce = box.left(kNonceLength);
    const QByteArray cipherText = box.mid(kNonceLength, cipherLength);
    QByteArray tag = box.right(kTagLength);
    QByteArray plain(cipherLength, Qt::Uninitialized);
    const CipherContext context(EVP_CIPHER_CTX_new());
    int written = 0;
    // Same setup order as in seal. The expected tag must be set before the final step, which
    // compares it.
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) != 1 ||
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1 ||
        EVP_DecryptUpdate(context.get(), bytes(plain), &written, bytes(cipherText), int(cipherText.size())) !=
            1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagLength, tag.data()) != 1) {
        error = cryptoError("Opening the token file");
        return std::nullopt;
    }
    int finalWritten = 0;
    // Until this step succeeds the decrypted bytes are unverified, so plain must not be used or
    // returned earlier. A mismatch gets its own code, which lets callers tell a wrong key or
    // altered file from a failing library.
    if (EVP_DecryptFinal_ex(context.get(), bytes(plain) + written, &finalWritten) != 1) {
        ERR_clear_error();
        error = {TokenStoreError::Code::Authentication,
                 QStringLiteral(
                     "The token file failed authentication: it was sealed under another key or altered")};
        return std::nullopt;
    }
    plain.resize(written + finalWritten);
    return plain;
}
