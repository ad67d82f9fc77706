#pragma once

#include <QString>

// The running copy's certificate value: the common name of the signer
// certificate installed with it ("update-signer.pem"); null when missing.
class CertificateInfoHelper
{
public:
    static QString signingCertificate();
    // "(none)" for an absent or empty value, else the text after its last ": ".
    static QString displayForm(const QString& cert);
};
