/*
 * Decides whether the screen-recording permission has to be reset because the signing certificate
 * changed, and carries the reset out. At launch the signing certificate is read in the background,
 * then compared on the main thread with the install and permission certificates kept in the user
 * defaults. Before an update, the same class compares the running copy's certificate with the one
 * named by the update. Both paths can end in one alert, whose acceptance runs the reset script,
 * records the outcome in the defaults and terminates the application. The next launch continues
 * from those stored values.
 */
#include "notifications/KivraCertificateChecks.h"

#include "foundation/PermissionsCheck.h"
#include "foundation/VeskPreferences.h"
#include "notifications/AuthorizedExecution.h"
#include "notifications/CertificateInfoHelper.h"
#include "notifications/UpdateHost.h"
#include "notifications/UpdateInstallFolder.h"
#include "platform/BuildInfo.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace {
QString trueFalse(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

UserDefaults& defaults()
{
    return UserDefaults::standard();
}

QString display(const QString& cert)
{
    return CertificateInfoHelper::displayForm(cert);
}
} // namespace

KivraCertificateChecks::KivraCertificateChecks(UpdateHost& host) : m_host(host) {}

void KivraCertificateChecks::validateCertificates()
{
    // Without a valid account the flag stays unset, so a later call can still validate. Once set,
    // it also stops a second call while the first is still in the background.
    if (!m_host.hasValidAccount() || m_certificatesValidated)
        return;
    m_certificatesValidated = true;
    Dispatch::background([this] {
        const QString cert = CertificateInfoHelper::signingCertificate();
        Dispatch::onMainThread([this, cert] { finishValidatingCertificatesWithSigningCert(cert); });
    });
}

// Returns true only when a different build was stored, so a first launch gives false. The stored
// value is overwritten on each call: with "1.2(34)" stored and "1.3(40)" running, the first call
// returns true and a second one false. Call it once per launch.
bool KivraCertificateChecks::checkVersionForUpdateWithSigningCert(const QString& signingCert)
{
    const QString current = QStringLiteral("%1(%2)").arg(BuildInfo::shortVersion(), BuildInfo::buildNumber());
    const QString stored = defaults().stringForKey(LastVersionBuildKey);
    bool changed = false;
    // On a first launch the signing certificate becomes the install baseline that later launches
    // are compared with. An unknown certificate is not stored, which leaves the baseline absent.
    if (stored.isNull()) {
        Log::info(QStringLiteral("[launch] first"));
        if (!signingCert.isEmpty())
            defaults().setString(InstallCertificateKey, signingCert);
    } else if (stored == current) {
        Log::info(QStringLiteral("[launch] normal"));
    } else {
        Log::info(QStringLiteral("[launch] update from %1").arg(stored));
        changed = true;
    }
    defaults().setString(LastVersionBuildKey, current);
    defaults().synchronize();
    return changed;
}

void KivraCertificateChecks::finishValidatingCertificatesWithSigningCert(const QString& signingCert)
{
    const bool versionChanged = checkVersionForUpdateWithSigningCert(signingCert);
    CertInfo info;
    info.setInstallCert(defaults().stringForKey(InstallCertificateKey));
    info.setPermCert(defaults().stringForKey(PermissionCertificateKey));
    info.setSigningCert(signingCert);
    // Must be set before the calls below, since saveCurrentPermissionsState and isCertMismatch
    // read the certificates from here.
    m_certInfo = info;
    const bool granted = m_host.hasPermission(PermissionsCheck::ScreenRecording);
    const QString pending = defaults().stringForKey(PendingUpdateCertKey);
    Log::info(QStringLiteral(
                  "[certs] validating: signing = %1, install = %2, permission = %3, pending reset cert = %4, "
                  "did reset = %5, version changed = %6, screen recording granted = %7")
                  .arg(display(info.signingCert()), display(info.installCert()), display(info.permCert()),
                       pending, trueFalse(defaults().boolForKey(DidResetPermissionsKey)),
                       trueFalse(versionChanged), trueFalse(granted)));
    // A permission in force shows that the current certificate holds it, so that certificate is
    // recorded and no reset is considered.
    if (granted) {
        saveCurrentPermissionsState(true);
        Log::info(QStringLiteral("[certs] save for persmissions"));
        Log::info(QStringLiteral("[certs] validated"));
        return;
    }
    // This kind of build compares no certificates. It only shows the permissions window, and
    // leaves that out when onboarding is already due for the account.
    if (m_host.isMAS()) {
        if (!VeskPreferences::shouldShowOnboardingToMail(m_host.accountEmail()))
            m_host.showPermissionsWindow();
        Log::info(QStringLiteral("[certs] validated"));
        return;
    }
    // A pending certificate means the reset script ran ahead of an update. A changed build, or a
    // signing certificate containing the pending one, shows that the update has arrived. Otherwise
    // the key is kept for a later launch.
    if (!pending.isEmpty() && (versionChanged || signingCert.contains(pending, Qt::CaseInsensitive))) {
        Log::info(
            QStringLiteral("[certs] first run after the permissions reset for the update (pending cert %1, "
                           "build changed %2)")
                .arg(pending, trueFalse(versionChanged)));
        defaults().removeObject(PendingUpdateCertKey);
        // The reset for an update clears the permission certificate, so an empty value means
        // nothing has been granted since. Making the current certificate the baseline keeps
        // isCertMismatch false on later launches, and onboarding asks for the permission instead
        // of the reset alert.
        if (m_certInfo->permCert().isEmpty()) {
            Log::info(QStringLiteral(
                "[certs] permissions already reset for this build, asking for them in onboarding"));
            defaults().setBool(DidResetPermissionsKey, true);
            defaults().setString(InstallCertificateKey, signingCert);
            m_certInfo->setInstallCert(signingCert);
            defaults().synchronize();
            VeskPreferences::setShouldShowOnboardingToMail(m_host.accountEmail());
            m_host.showOnboarding();
            Log::info(QStringLiteral("[certs] validated"));
            return;
        }
        Log::info(
            QStringLiteral("[certs] screen recording was granted to the previous build after the reset"));
    }
    const QString perm = m_certInfo->permCert();
    // An install baseline equal to the signing certificate would make isCertMismatch return false
    // at once, hiding a permission held by another certificate. With permission "A" and both
    // others "Kivra B", the baseline becomes "A" and the mismatch is found.
    if (!perm.isEmpty() && perm != signingCert && m_certInfo->installCert() == signingCert) {
        Log::info(
            QStringLiteral(
                "[certs] screen recording was granted to %1 while the install baseline is %2, using the "
                "granted cert as the baseline")
                .arg(display(perm), display(m_certInfo->installCert())));
        defaults().setString(InstallCertificateKey, perm);
        defaults().synchronize();
        m_certInfo->setInstallCert(perm);
    }
    const bool mismatch = isCertMismatch();
    Log::info(QStringLiteral("[certs] mismatch = %1").arg(trueFalse(mismatch)));
    // A new build with a mismatch starts a fresh round: clearing the flag lets the alert appear
    // again even if an earlier update was already reset. The mismatch is computed beforehand, and
    // m_certInfo keeps the old permission certificate, as only the stored one is removed.
    if (versionChanged && mismatch) {
        saveCurrentPermissionsState(false);
        defaults().setBool(DidResetPermissionsKey, false);
        Log::info(QStringLiteral("[certs] reset persmissions needed"));
    }
    const bool didReset = defaults().boolForKey(DidResetPermissionsKey);
    Log::info(QStringLiteral("[certs] did reset = %1, mismatch = %2 -> %3")
                  .arg(trueFalse(didReset), trueFalse(mismatch),
                       mismatch && !didReset ? QStringLiteral("asking to reset the permissions")
                                             : QStringLiteral("no reset prompt")));
    // The flag is set only after the script succeeds, so declining the alert leaves a later launch
    // free to ask again.
    if (mismatch && !didReset)
        executeResetPermissionsForEmail(m_host.accountEmail());
    Log::info(QStringLiteral("[certs] validated"));
}

// True when the signing certificate differs from the install baseline, counts as new, and is not
// the one holding the permission. With install "A" and signing "Kivra B", a null permission
// certificate gives true and "Kivra B" gives false. Before validation has filled m_certInfo the
// result is false.
bool KivraCertificateChecks::isCertMismatch() const
{
    const CertInfo info = m_certInfo.value_or(CertInfo());
    Log::info(QStringLiteral("currentCert = %1").arg(display(info.signingCert())));
    Log::info(QStringLiteral("permCert = %1").arg(display(info.permCert())));
    Log::info(QStringLiteral("installCert = %1").arg(display(info.installCert())));
    const auto isNew = [](const QString& cert) { return cert.toLower().contains(QStringLiteral("kivra")); };
    // The permission certificate stands in when the signing certificate could not be read.
    const bool newCert = !info.signingCert().isEmpty() ? isNew(info.signingCert()) : isNew(info.permCert());
    Log::info(QStringLiteral("isNewCert = %1").arg(trueFalse(newCert)));
    // A missing baseline cannot prove that the certificate is unchanged, so the decision then
    // rests on the last test alone.
    if (!info.installCert().isNull()) {
        const bool same = info.installCert() == info.signingCert();
        Log::info(QStringLiteral("isUpdate = %1").arg(trueFalse(!same)));
        if (same)
            return false;
    } else {
        Log::info(QStringLiteral("isUpdate = true"));
    }
    return newCert && (info.permCert().isNull() || info.signingCert() != info.permCert());
}

bool KivraCertificateChecks::isNeedToResetPermissions() const
{
    // The mismatch test comes last, so it runs and logs only when the permission is missing and no
    // reset has been done.
    const bool need = !m_host.hasPermission(PermissionsCheck::ScreenRecording) &&
                      !defaults().boolForKey(DidResetPermissionsKey) && isCertMismatch();
    Log::info(need ? QStringLiteral("[certs] need to reset") : QStringLiteral("[certs] don't need to reset"));
    return need;
}

// Granting stores the signing certificate held in m_certInfo, so pass true only after validation
// has filled it. Clearing removes the key, which later reads as no permission certificate.
void KivraCertificateChecks::saveCurrentPermissionsState(bool granted)
{
    const QString cert = m_certInfo ? m_certInfo->signingCert() : QString();
    Log::info(QStringLiteral("[certs] %1 permission cert %2")
                  .arg(granted ? QStringLiteral("saving") : QStringLiteral("clearing"), display(cert)));
    if (granted)
        defaults().setString(PermissionCertificateKey, cert);
    else
        defaults().removeObject(PermissionCertificateKey);
    defaults().synchronize();
}

QString KivraCertificateChecks::currentSigningCert()
{
    if (m_certInfo && !m_certInfo->signingCert().isEmpty())
        return m_certInfo->signingCert();
    // Serves callers that come before validation has finished. A name once read is cached, while
    // an empty result leads to another read on the next call.
    if (m_fallbackSigningCert.isEmpty()) {
        m_fallbackSigningCert = CertificateInfoHelper::signingCertificate();
        Log::info(QStringLiteral("[certs] launch validation not finished yet, read signing cert = %1")
                      .arg(display(m_fallbackSigningCert)));
    }
    return m_fallbackSigningCert;
}

bool KivraCertificateChecks::signingCertMatchesAppcastCert(const QString& signingCert,
                                                           const QString& appcastCert)
{
    // This guard is needed because contains() is true for an empty argument, which would make a
    // missing appcast certificate match anything.
    if (signingCert.isEmpty() || appcastCert.isEmpty()) {
        Log::info(QStringLiteral("[certs] cannot match signing cert '%1' with appcast cert '%2'")
                      .arg(display(signingCert), appcastCert));
        return false;
    }
    // The appcast value may be just a part of the signing name, in any letter case: "kivra b"
    // matches "Signer: Kivra B". The reverse does not match, so the argument order matters.
    const bool matches = signingCert.contains(appcastCert, Qt::CaseInsensitive);
    Log::info(QStringLiteral("[certs] signing cert '%1' %2 appcast cert '%3'")
                  .arg(display(signingCert),
                       matches ? QStringLiteral("matches") : QStringLiteral("does not match"), appcastCert));
    return matches;
}

bool KivraCertificateChecks::isUpdateSignedWithDifferentCert(const KivraUpdate& update)
{
    if (update.cert().isEmpty()) {
        Log::info(QStringLiteral("[certs] update %1 has no cert in the appcast, treating as same cert")
                      .arg(update.versionString()));
        return false;
    }
    const bool different = !signingCertMatchesAppcastCert(currentSigningCert(), update.cert());
    Log::info(QStringLiteral("[certs] update %1 signed with %2 cert")
                  .arg(update.versionString(),
                       different ? QStringLiteral("a different") : QStringLiteral("the same")));
    return different;
}

bool KivraCertificateChecks::isPermissionsResetPendingForUpdate(const KivraUpdate& update) const
{
    const QString pending = defaults().stringForKey(PendingUpdateCertKey);
    // Whole values are compared here, not parts, because the pending value was itself copied from
    // an update's certificate.
    const bool isPending = !pending.isEmpty() && !update.cert().isEmpty() &&
                           pending.compare(update.cert(), Qt::CaseInsensitive) == 0;
    Log::info(
        QStringLiteral("[certs] pending reset cert = %1, update cert = %2, reset pending for update = %3")
            .arg(pending, update.cert(), trueFalse(isPending)));
    return isPending;
}

bool KivraCertificateChecks::isPermissionResetNeeded(const std::optional<KivraUpdate>& updateItem)
{
    // The order matters: the optional is tested before it is read, and the pending check runs only
    // for a different certificate. An update whose reset has already been done needs no second
    // one.
    const bool needed = updateItem && isUpdateSignedWithDifferentCert(*updateItem) &&
                        !isPermissionsResetPendingForUpdate(*updateItem);
    Log::info(needed ? QStringLiteral("[update] permissions reset needed")
                     : QStringLiteral("[update] permissions reset not needed"));
    return needed;
}

void KivraCertificateChecks::resetPermissions()
{
    Dispatch::onMainThread([this] {
        if (m_host.isMAS()) {
            m_host.showPermissionsWindow();
            return;
        }
        executeResetPermissionsForEmail(m_host.accountEmail());
    });
}

void KivraCertificateChecks::resetPermissionsForUpdate(const KivraUpdate& update)
{
    Dispatch::onMainThread(
        [this, update] { executeResetPermissionsForEmail(m_host.accountEmail(), update); });
}

void KivraCertificateChecks::executeResetPermissionsForEmail(const QString& email,
                                                             const std::optional<KivraUpdate>& pendingUpdate)
{
    // A request that arrives while the alert is open is dropped, not queued.
    if (m_resetAlertShown)
        return;
    Log::info(QStringLiteral("[permissions] showing the reset alert%1")
                  .arg(pendingUpdate ? QStringLiteral(" for update %1 (cert %2)")
                                           .arg(pendingUpdate->versionString(), pendingUpdate->cert())
                                     : QString()));
    m_resetAlertShown = true;
    const int response = m_host.runResetPermissionsAlert(pendingUpdate.has_value());
    m_resetAlertShown = false;
    Log::info(QStringLiteral("[permissions] reset alert closed with response %1").arg(response));
    // Only response 1000 goes ahead; any other leaves the stored state untouched.
    if (response != 1000)
        return;
    Dispatch::afterOnMain(1000, [this, email, pendingUpdate] {
        const QString script =
            UpdateInstallFolder::resourcesFolder() + QLatin1Char('/') + UpdateInstallFolder::ResetScriptName;
        AuthorizedExecution execution;
        // The script runs synchronously on the main thread, with up to 60 seconds to finish. If it
        // is missing or fails, nothing is recorded and the application keeps running, so the reset
        // can be requested again.
        if (UpdateInstallFolder::resourcesFolder().isEmpty() || !QFileInfo(script).isFile() ||
            !execution.executeScriptAtPath(script)) {
            Log::info(QStringLiteral("[execution] failed"));
            return;
        }
        Log::info(QStringLiteral("[execution] done"));
        defaults().setBool(DidResetPermissionsKey, true);
        // With a certificate, the pending key tells the updated build's first launch that the
        // reset is done, and the cleared permission certificate sends it to onboarding. Without
        // one, onboarding is marked directly for this account.
        if (pendingUpdate && !pendingUpdate->cert().isEmpty()) {
            Log::info(QStringLiteral("[permissions] reset done for update %1, pending cert = %2")
                          .arg(pendingUpdate->versionString(), pendingUpdate->cert()));
            defaults().setString(PendingUpdateCertKey, pendingUpdate->cert());
            saveCurrentPermissionsState(false);
        } else {
            VeskPreferences::setShouldShowOnboardingToMail(email);
        }
        // Written out before terminating, since the next launch decides from these values.
        defaults().synchronize();
        m_host.terminate();
    });
}
