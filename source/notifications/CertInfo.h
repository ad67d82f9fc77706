#pragma once

#include <QString>

// The three certificate values the launch compares: the one Kivra was
// installed with, the one that last held the screen-recording permission and
// the one the running copy is signed with. Null when unknown.
class CertInfo
{
public:
    QString installCert() const { return m_installCert; }
    void setInstallCert(const QString& cert) { m_installCert = cert; }
    QString permCert() const { return m_permCert; }
    void setPermCert(const QString& cert) { m_permCert = cert; }
    QString signingCert() const { return m_signingCert; }
    void setSigningCert(const QString& cert) { m_signingCert = cert; }

private:
    QString m_installCert;
    QString m_permCert;
    QString m_signingCert;
};
