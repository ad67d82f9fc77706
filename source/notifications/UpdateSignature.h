#pragma once

#include <QString>

// Checks a downloaded update before anything of it is unpacked: a detached CMS
// signature (DER or PEM) over the archive, made by a certificate that chains
// to the trust anchor installed with Kivra. The archive is read as a stream,
// never whole into memory. Any thread.
class UpdateSignature
{
public:
    struct Result
    {
        bool valid = false;
        // The signer certificate's common name (a certificate value).
        QString signerCommonName;
        QString error;
    };

    static Result verify(const QString& archivePath, const QString& signaturePath, const QString& anchorPath);
    // The common name of the first certificate in a PEM file; null when the
    // file is missing or holds none.
    static QString commonNameOfCertificateFile(const QString& pemPath);
};
