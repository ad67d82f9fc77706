/*
 * Reads the common name from the signer certificate in the resources folder and shortens such
 * names for the log. Without a resources folder the name is null.
 */
#include "notifications/CertificateInfoHelper.h"

#include "notifications/UpdateInstallFolder.h"
#include "notifications/UpdateSignature.h"
#include "platform/Log.h"

QString CertificateInfoHelper::signingCertificate()
{
    const QString folder = UpdateInstallFolder::resourcesFolder();
    if (folder.isEmpty())
        return {};
    const QString cert = UpdateSignature::commonNameOfCertificateFile(folder + QLatin1Char('/') +
                                                                      UpdateInstallFolder::SignerName);
    if (!cert.isEmpty())
        Log::info(QStringLiteral("Signed by: %1").arg(cert));
    return cert;
}

QString CertificateInfoHelper::displayForm(const QString& cert)
{
    if (cert.isEmpty())
        return QStringLiteral("(none)");
    // Searching from the end drops every prefix: "A: B: C" gives "C". A value without ": " is
    // returned whole.
    const qsizetype at = cert.lastIndexOf(QStringLiteral(": "));
    return at < 0 ? cert : cert.mid(at + 2);
}
