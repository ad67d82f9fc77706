/*
 * Verifies a detached CMS signature with OpenSSL in a fixed order: trust store, signature,
 * archive, check, signer name. A step that fails returns at once with valid still false and a
 * reason in error, mostly drawn from OpenSSL's error queue. The unique_ptr aliases release the
 * OpenSSL objects on each of these early returns.
 */
#include "notifications/UpdateSignature.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>

namespace {
// The free function is a template argument, so the deleter holds no state and needs no value when
// a pointer is made.
template <typename T, void (*Free)(T*)> struct Deleter
{
    void operator()(T* p) const { Free(p); }
};
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Cms = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using Store = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;

// Frees the stack but not the certificates in it, because those from CMS_get0_signers still belong
// to the CMS structure.
void freeCertStack(STACK_OF(X509) * stack)
{
    sk_X509_free(stack);
}
using CertStack = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), freeCertStack>>;

QString lastOpenSslError(const QString& what)
{
    // Takes the oldest queued error, usually the one nearest the cause, and drops the rest so that
    // they cannot turn up in a later message.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return what;
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof text);
    return what + QStringLiteral(": ") + QString::fromLatin1(text);
}

Bio openFile(const QString& path)
{
    return Bio(BIO_new_file(QFile::encodeName(path).constData(), "rb"));
}

QString commonName(X509* certificate)
{
    X509_NAME* subject = X509_get_subject_name(certificate);
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0)
        return {};
    ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, data);
    // A negative length means the conversion failed and there is no buffer to free.
    if (length < 0)
        return {};
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(utf8), length);
    OPENSSL_free(utf8);
    return name;
}

Cms readSignature(const QString& path)
{
    QFile file(path);
    // A signature is small; anything much larger is not one.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return {};
    QByteArray der = file.readAll();
    // PEM is unwrapped by hand: lines starting with five dashes are dropped and the others joined
    // and decoded, so the label after BEGIN does not matter.
    if (der.startsWith("-----BEGIN")) {
        QByteArray body;
        for (const QByteArray& line : der.split('\n')) {
            if (!line.startsWith("-----"))
                body += line.trimmed();
        }
        der = QByteArray::fromBase64(body);
    }
    // d2i_CMS_ContentInfo moves the pointer it is given, hence this separate variable; der must
    // outlive the call.
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
    return Cms(d2i_CMS_ContentInfo(nullptr, &bytes, der.size()));
}
} // namespace

UpdateSignature::Result UpdateSignature::verify(const QString& archivePath, const QString& signaturePath,
                                                const QString& anchorPath)
{
    Result result;
    ERR_clear_error();
    Store store(X509_STORE_new());
    if (!store || X509_STORE_load_file(store.get(), QFile::encodeName(anchorPath).constData()) != 1) {
        result.error = lastOpenSslError(QStringLiteral("cannot read the trust anchor %1").arg(anchorPath));
        return result;
    }
    // The anchor is our own root; any key usage of the signer is accepted.
    X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
    const Cms cms = readSignature(signaturePath);
    if (!cms) {
        result.error = lastOpenSslError(QStringLiteral("cannot read the signature %1").arg(signaturePath));
        return result;
    }
    Bio content = openFile(archivePath);
    if (!content) {
        result.error = lastOpenSslError(QStringLiteral("cannot read the archive %1").arg(archivePath));
        return result;
    }
    // No extra certificates are passed, so the signer's certificate must be inside the signature.
    // CMS_BINARY stops line-ending translation, which would alter the digest of an archive.
    if (CMS_verify(cms.get(), nullptr, store.get(), content.get(), nullptr, CMS_BINARY | CMS_DETACHED) != 1) {
        result.error = lastOpenSslError(QStringLiteral("the signature does not verify"));
        return result;
    }
    // The signers are known only after CMS_verify has succeeded, so this cannot move up.
    const CertStack signers(CMS_get0_signers(cms.get()));
    if (!signers || sk_X509_num(signers.get()) < 1) {
        result.error = QStringLiteral("the signature names no signer");
        return result;
    }
    // Names the first signer. A certificate without a common name gives an empty name, yet valid
    // is still true.
    result.signerCommonName = commonName(sk_X509_value(signers.get(), 0));
    result.valid = true;
    return result;
}

QString UpdateSignature::commonNameOfCertificateFile(const QString& pemPath)
{
    const Bio bio = openFile(pemPath);
    if (!bio) {
        ERR_clear_error();
        return {};
    }
    const Cert certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    ERR_clear_error();
    return certificate ? commonName(certificate.get()) : QString();
}
