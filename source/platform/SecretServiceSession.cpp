/*
 * Negotiates how secrets are encoded on the bus, then encodes and decodes them. Opening makes a
 * key pair, sends the public half, and turns the service's answer into an AES key held by the
 * session object; encode and decode use that key, and an empty key means that values pass
 * unchanged. OpenSSL objects are held in smart pointers, so the early returns release them. The
 * object owns the remote session and closes it on destruction, unless it has been moved from.
 */
#include "platform/SecretServiceSession.h"

#include <QDBusMessage>
#include <QDBusVariant>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <memory>
#include <utility>

namespace {
const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kEncrypted = QStringLiteral("dh-ietf1024-sha256-aes128-cbc-pkcs7");
constexpr int kPrimeBytes = 128;
constexpr int kKeyBytes = 16;
constexpr int kBlockBytes = 16;

// BN_clear_free overwrites the number before releasing it, which matters for the secret exponent
// and the shared value.
struct BnFree
{
    void operator()(BIGNUM* number) const { BN_clear_free(number); }
};
struct BnCtxFree
{
    void operator()(BN_CTX* context) const { BN_CTX_free(context); }
};
struct PkeyCtxFree
{
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct CipherCtxFree
{
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// Big-endian bytes of a number. Without a width the result is as short as the number allows; with
// one it is padded in front with zeros, so 5 at width 4 becomes 00 00 00 05. A number too large
// for the width gives an empty array.
QByteArray bytesOf(const BIGNUM* number, int width = 0)
{
    QByteArray bytes(width > 0 ? width : BN_num_bytes(number), Qt::Uninitialized);
    const int written = width > 0
                            ? BN_bn2binpad(number, reinterpret_cast<unsigned char*>(bytes.data()), width)
                            : BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
    return written < 0 ? QByteArray() : bytes;
}

// HKDF-SHA256 with no salt and no info, as the Secret Service specifies.
QByteArray hkdf(const QByteArray& input)
{
    const std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> context(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    // Goes in as the buffer's size and comes back as the number of bytes derived, hence the
    // comparison with kKeyBytes below.
    size_t length = size_t(key.size());
    if (!context || EVP_PKEY_derive_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_hkdf_md(context.get(), EVP_sha256()) <= 0 ||
        EVP_PKEY_CTX_set1_hkdf_key(context.get(), reinterpret_cast<const unsigned char*>(input.constData()),
                                   int(input.size())) <= 0 ||
        EVP_PKEY_derive(context.get(), reinterpret_cast<unsigned char*>(key.data()), &length) <= 0 ||
        length != size_t(kKeyBytes))
        return {};
    return key;
}

// One AES-128-CBC pass in either direction. The key must hold 16 bytes, which is not checked here;
// hkdf() returns either that many or none, and callers come here only with a non-empty key.
std::optional<QByteArray> aes(const QByteArray& key, const QByteArray& iv, const QByteArray& input,
                              bool encrypt)
{
    const std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> context(EVP_CIPHER_CTX_new());
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* ivBytes = reinterpret_cast<const unsigned char*>(iv.constData());
    // OpenSSL gets a bare pointer and reads 16 bytes from it, so an IV of another length has to be
    // refused first.
    if (!context || iv.size() != kBlockBytes ||
        EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, keyBytes, ivBytes, encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // Padding adds 1 to 16 bytes, so one spare block is enough: 20 bytes of input become 32, and
    // 16 also become 32, because a full block of padding is added.
    QByteArray output(input.size() + kBlockBytes, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    // The final step writes the padded last block when encrypting; when decrypting it checks and
    // strips the padding, and fails if that is malformed.
    if (EVP_CipherUpdate(context.get(), out, &written,
                         reinterpret_cast<const unsigned char*>(input.constData()), int(input.size())) != 1 ||
        EVP_CipherFinal_ex(context.get(), out + written, &last) != 1)
        return std::nullopt;
    output.truncate(written + last);
    return output;
}

struct Exchange
{
    Bn prime;
    Bn secret;
    QByteArray publicKey;
};

// Our half of the exchange: a random secret exponent and 2^secret mod p.
std::optional<Exchange> startExchange()
{
    const std::unique_ptr<BN_CTX, BnCtxFree> context(BN_CTX_new());
    Exchange exchange{Bn(BN_get_rfc2409_prime_1024(nullptr)), Bn(BN_new()), {}};
    Bn generator(BN_new());
    Bn publicValue(BN_new());
    Bn limit(BN_new());
    // The limit becomes p - 2. BN_priv_rand_range draws from 0 up to but not including it, and the
    // loop below draws again on 0 or 1, which leaves 2 to p - 3.
    if (!context || !exchange.prime || !exchange.secret || !generator || !publicValue || !limit ||
        !BN_set_word(generator.get(), 2) || !BN_sub(limit.get(), exchange.prime.get(), BN_value_one()) ||
        !BN_sub_word(limit.get(), 1))
        return std::nullopt;
    // 2 <= secret < p - 1
    do {
        if (!BN_priv_rand_range(exchange.secret.get(), limit.get()))
            return std::nullopt;
    } while (BN_cmp(exchange.secret.get(), BN_value_one()) <= 0);
    if (!BN_mod_exp(publicValue.get(), generator.get(), exchange.secret.get(), exchange.prime.get(),
                    context.get()))
        return std::nullopt;
    exchange.publicKey = bytesOf(publicValue.get());
    return exchange;
}

// The AES key from the service's public value; empty when the value is not
// one of the group's (1 < y < p - 1).
QByteArray finishExchange(const Exchange& exchange, const QByteArray& peerBytes)
{
    const std::unique_ptr<BN_CTX, BnCtxFree> context(BN_CTX_new());
    Bn peer(BN_bin2bn(reinterpret_cast<const unsigned char*>(peerBytes.constData()), int(peerBytes.size()),
                      nullptr));
    Bn limit(BN_new());
    Bn shared(BN_new());
    // Here the limit is p - 1, not p - 2 as in startExchange(). Public values 0, 1 and p - 1 are
    // refused because their powers are only 0, 1 or p - 1, whatever our secret is.
    if (!context || !peer || !limit || !shared || peerBytes.isEmpty() || peerBytes.size() > kPrimeBytes ||
        !BN_sub(limit.get(), exchange.prime.get(), BN_value_one()) ||
        BN_cmp(peer.get(), BN_value_one()) <= 0 || BN_cmp(peer.get(), limit.get()) >= 0 ||
        !BN_mod_exp(shared.get(), peer.get(), exchange.secret.get(), exchange.prime.get(), context.get()))
        return {};
    // Both sides must hash the same bytes, so a shared value that happens to fit in 127 bytes
    // still goes in as 128, with a leading zero.
    QByteArray input = bytesOf(shared.get(), kPrimeBytes);
    const QByteArray key = input.isEmpty() ? QByteArray() : hkdf(input);
    // The shared value yields the key, so its bytes are overwritten as soon as the key is derived.
    input.fill('\0');
    return key;
}

QDBusMessage openSession(const QDBusConnection& bus, const QString& algorithm, const QVariant& input,
                         const QDeadlineTimer& deadline)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kServicePath, kServiceInterface,
                                                       QStringLiteral("OpenSession"));
    // OpenSession takes its input as a D-Bus variant; without the QDBusVariant wrapper the bare
    // byte array or string would be sent instead.
    call << algorithm << QVariant::fromValue(QDBusVariant(input));
    return bus.call(call, QDBus::Block, int(qMax<qint64>(1, deadline.remainingTime())));
}
} // namespace

std::optional<SecretServiceSession> SecretServiceSession::open(const QDBusConnection& bus,
                                                               const QDeadlineTimer& deadline, QString* error,
                                                               QString* errorName)
{
    // Also serves replies that are no D-Bus error but have the wrong number of arguments; those
    // carry no message, so the general text is used.
    const auto failed = [&](const QDBusMessage& reply) {
        *error = reply.errorMessage().isEmpty() ? QStringLiteral("The Secret Service refused a session")
                                                : reply.errorMessage();
        *errorName = reply.errorName();
        return std::nullopt;
    };
    const std::optional<Exchange> exchange = startExchange();
    if (!exchange) {
        *error = QStringLiteral("No key exchange could be prepared for the Secret Service");
        // No D-Bus call has been made yet, so *errorName stays as the caller set it.
        return std::nullopt;
    }
    const QDBusMessage reply = openSession(bus, kEncrypted, exchange->publicKey, deadline);
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2) {
        const QByteArray peer = qvariant_cast<QDBusVariant>(reply.arguments().at(0)).variant().toByteArray();
        const QDBusObjectPath path = qvariant_cast<QDBusObjectPath>(reply.arguments().at(1));
        QByteArray key = finishExchange(*exchange, peer);
        // Built before the key is checked, so that on the failure below its destructor closes the
        // session the service has already opened.
        SecretServiceSession session(bus, path, key);
        if (key.isEmpty()) {
            *error = QStringLiteral("The Secret Service's key exchange gave no usable key");
            return std::nullopt;
        }
        return session;
    }
    // Only a service that does not offer encryption gets the secret in plain.
    if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.NotSupported"))
        return failed(reply);
    const QDBusMessage plain = openSession(bus, QStringLiteral("plain"), QString(), deadline);
    if (plain.type() != QDBusMessage::ReplyMessage || plain.arguments().size() != 2)
        return failed(plain);
    // The empty key marks the session as plain; the first argument of the reply is not used.
    return SecretServiceSession(bus, qvariant_cast<QDBusObjectPath>(plain.arguments().at(1)), {});
}

SecretServiceSession::SecretServiceSession(QDBusConnection bus, QDBusObjectPath path, QByteArray key)
    : m_bus(std::move(bus)), m_path(std::move(path)), m_key(std::move(key))
{
}

// Takes the path away from the source, whose destructor then finds it empty and sends no Close;
// otherwise returning a session from open() would close it at once.
SecretServiceSession::SecretServiceSession(SecretServiceSession&& other) noexcept
    : m_bus(other.m_bus), m_path(std::exchange(other.m_path, QDBusObjectPath())),
      m_key(std::exchange(other.m_key, QByteArray()))
{
}

SecretServiceSession::~SecretServiceSession()
{
    m_key.fill('\0');
    if (m_path.path().isEmpty() || m_path.path() == QLatin1String("/"))
        return;
    // Closing needs no answer.
    m_bus.send(QDBusMessage::createMethodCall(
        kService, m_path.path(), QStringLiteral("org.freedesktop.Secret.Session"), QStringLiteral("Close")));
}

std::optional<SecretServiceSecret> SecretServiceSession::encode(const QByteArray& value,
                                                                const QString& contentType) const
{
    SecretServiceSecret secret{m_path, {}, value, contentType};
    if (!isEncrypted())
        return secret;
    // In CBC mode a repeated IV under the same key would show which secrets begin alike, so each
    // call draws a new one and sends it along as the parameters.
    secret.parameters = QByteArray(kBlockBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(secret.parameters.data()), kBlockBytes) != 1)
        return std::nullopt;
    const std::optional<QByteArray> sealed = aes(m_key, secret.parameters, value, true);
    if (!sealed)
        return std::nullopt;
    secret.value = *sealed;
    return secret;
}

std::optional<QByteArray> SecretServiceSession::decode(const SecretServiceSecret& secret) const
{
    if (!isEncrypted())
        return secret.value;
    // Padded ciphertext is at least one block and a whole number of blocks: 16 or 32 bytes pass, 0
    // or 20 do not.
    if (secret.value.isEmpty() || secret.value.size() % kBlockBytes != 0)
        return std::nullopt;
    // The sender's parameters serve as the IV; aes() refuses them unless they are 16 bytes long.
    return aes(m_key, secret.parameters, secret.value, false);
}
