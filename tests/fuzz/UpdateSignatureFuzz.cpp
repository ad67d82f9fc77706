// The detached signature that comes with a downloaded update.
#include "fuzz/FuzzTarget.h"

#include "notifications/UpdateSignature.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

// The one working folder, under the home directory, shared by the openssl runs and the fuzz
// target.
QString folder()
{
    return QDir::home().filePath(QStringLiteral("signature"));
}

// True only when openssl ends within 60 seconds with exit code 0; a program that cannot be started
// counts as failure too. The folder has to exist already, since the arguments name files relative
// to it.
bool run(const QStringList& arguments)
{
    QProcess openssl;
    openssl.setWorkingDirectory(folder());
    openssl.start(QStringLiteral("openssl"), arguments);
    return openssl.waitForFinished(60000) && openssl.exitCode() == 0;
}

// An authority, a signer it certified and an archive, made once per run;
// seeds are the archive's signature in DER and PEM.
bool prepare()
{
    // The static keeps the first outcome, failure included, so seeds and inputs share one set of
    // keys and nothing is generated twice.
    static const bool ready = [] {
        QDir().mkpath(folder());
        QFile archive(QDir(folder()).filePath(QStringLiteral("update.tar")));
        if (!archive.open(QIODevice::WriteOnly) || archive.write("an update archive\n") < 0)
            return false;
        // Closing flushes the archive to disk before openssl, a separate process, reads it.
        archive.close();
        // Each step reads files an earlier one wrote, and the first failure stops the chain.
        // Without -nodes openssl would ask for a passphrase; -binary signs the archive's bytes
        // without text conversion.
        return run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
                    "-days", "30", "-subj", "/CN=Fuzz Authority", "-addext",
                    "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"}) &&
               run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "signer.key", "-out", "signer.csr",
                    "-subj", "/CN=Fuzz Signer"}) &&
               run({"x509", "-req", "-in", "signer.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                    "-CAcreateserial", "-out", "signer.pem", "-days", "30"}) &&
               run({"cms", "-sign", "-binary", "-in", "update.tar", "-signer", "signer.pem", "-inkey",
                    "signer.key", "-outform", "DER", "-out", "update.der"}) &&
               run({"cms", "-sign", "-binary", "-in", "update.tar", "-signer", "signer.pem", "-inkey",
                    "signer.key", "-outform", "PEM", "-out", "update.pem"});
    }();
    return ready;
}

QByteArray contents(const QString& name)
{
    QFile file(QDir(folder()).filePath(name));
    // A file that cannot be opened reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<QByteArray> seeds()
{
    if (!prepare())
        return {};
    return {contents(QStringLiteral("update.der")), contents(QStringLiteral("update.pem"))};
}

} // namespace

// A signature is checked in well under a second and never read past its size.
KIVRA_FUZZ_LIMITS_WITH_SEEDS(2, 1024, seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Without the archive and the authority's certificate no verdict would mean anything, so a
    // failed preparation stops the run.
    if (!prepare())
        __builtin_trap();
    // Verification takes paths, so each input replaces the last one in this file.
    const QString signature = QDir(folder()).filePath(QStringLiteral("input.sig"));
    QFile file(signature);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
            static_cast<qint64>(size))
        __builtin_trap();
    // The bytes must be on disk before the verifier opens the file by name.
    file.close();
    const UpdateSignature::Result result =
        UpdateSignature::verify(QDir(folder()).filePath(QStringLiteral("update.tar")), signature,
                                QDir(folder()).filePath(QStringLiteral("ca.pem")));
    // A rejected signature has to come with a reason.
    if (!result.valid && result.error.isEmpty())
        __builtin_trap();
    // The same bytes are also read as a certificate file; the name is ignored, as only getting
    // through the parsing matters.
    UpdateSignature::commonNameOfCertificateFile(signature);
    return 0;
}
