#pragma once

#include "notifications/CertInfo.h"
#include "notifications/KivraUpdate.h"

#include <QString>

#include <optional>

class UpdateHost;

// Keeps track of the certificate the running copy is signed with, the one it
// was installed with and the one that held the screen-recording permission;
// compares them at launch and with what the update feed announces; resets the
// permissions (through the shipped script) when a differently signed copy
// needs it. Main thread.
class KivraCertificateChecks
{
public:
    static inline const QString InstallCertificateKey = QStringLiteral("KivraInstallCertificate");
    static inline const QString PermissionCertificateKey = QStringLiteral("KivraPermissionCertificate");
    static inline const QString PendingUpdateCertKey = QStringLiteral("KivraPendingUpdateCert");
    static inline const QString DidResetPermissionsKey = QStringLiteral("KivraDidResetPermissions");
    static inline const QString LastVersionBuildKey = QStringLiteral("lastVersionBuild");

    explicit KivraCertificateChecks(UpdateHost& host);

    // Once per run with a signed-in account: reads the running certificate in
    // the background and finishes on the main thread.
    void validateCertificates();
    bool checkVersionForUpdateWithSigningCert(const QString& signingCert);
    void finishValidatingCertificatesWithSigningCert(const QString& signingCert);
    bool isCertMismatch() const;
    bool isNeedToResetPermissions() const;
    void saveCurrentPermissionsState(bool granted);
    void screenPermissionGranted() { saveCurrentPermissionsState(true); }
    QString currentSigningCert();
    static bool signingCertMatchesAppcastCert(const QString& signingCert, const QString& appcastCert);
    bool isUpdateSignedWithDifferentCert(const KivraUpdate& update);
    bool isPermissionsResetPendingForUpdate(const KivraUpdate& update) const;
    bool isPermissionResetNeeded(const std::optional<KivraUpdate>& updateItem);
    void resetPermissions();
    void resetPermissionsForUpdate(const KivraUpdate& update);
    void executeResetPermissionsForEmail(const QString& email,
                                         const std::optional<KivraUpdate>& pendingUpdate = {});

    const std::optional<CertInfo>& certInfo() const { return m_certInfo; }
    bool certificatesValidated() const { return m_certificatesValidated; }

private:
    UpdateHost& m_host;
    std::optional<CertInfo> m_certInfo;
    bool m_certificatesValidated = false;
    QString m_fallbackSigningCert;
    bool m_resetAlertShown = false;
};
