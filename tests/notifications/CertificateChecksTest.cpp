/*
 * Plays a change of signing certificate from start to end and checks what the certificate checks
 * leave in UserDefaults after each stage. Those stored values are what one KivraCertificateChecks
 * object hands to the next, so a relaunch is played by dropping the object and making another one
 * on the same host. The host stands for the app around the checks: it supplies the alert's answer
 * and the screen recording state, and counts terminations and onboardings. The reset script is
 * read from a temporary folder, so a test can take it away to make a reset fail.
 */
#include "foundation/MainThreadMarks.h"
#include "notifications/UpdateTestKit.h"

#include "foundation/VeskPreferences.h"
#include "notifications/KivraCertificateChecks.h"
#include "platform/BuildInfo.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QTest>

namespace {
// A copy of the four stored values at one moment, so a test can compare before with after. The
// tests look for a null string, not merely an empty one, as the sign of a cleared key.
struct Keys
{
    QString pending;
    QString permission;
    bool didReset = false;
    QString install;
};

Keys storedKeys()
{
    // The braces below fill Keys by position, so their order must stay that of its fields; two
    // swapped strings would still compile.
    UserDefaults& d = UserDefaults::standard();
    return {d.stringForKey(KivraCertificateChecks::PendingUpdateCertKey),
            d.stringForKey(KivraCertificateChecks::PermissionCertificateKey),
            d.boolForKey(KivraCertificateChecks::DidResetPermissionsKey),
            d.stringForKey(KivraCertificateChecks::InstallCertificateKey)};
}

KivraUpdate updateSignedBy(const QString& cert)
{
    // Version 99 is above the 41 that SetUp gives the running copy, and is the version the first
    // test later takes on to play the updated copy.
    KivraUpdate update;
    update.setVersionString("99");
    update.setTitle("Kivra");
    update.setCert(cert);
    return update;
}

class CertificateChecksTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // without its folder.
        ASSERT_TRUE(folder.isValid());
        writeFile(folder.filePath(UpdateInstallFolder::ResetScriptName),
                  readFile(QStringLiteral(KIVRA_SOURCE_DIR "/resources/update/") +
                           UpdateInstallFolder::ResetScriptName));
        UpdateInstallFolder::setFoldersForTesting(folder.path(), QString());
        BuildInfo::overrideInfoValue("CFBundleVersion", "41");
    }
    void TearDown() override
    {
        // Undone while the temporary folder still exists: the folder member is destroyed only
        // after TearDown.
        UpdateInstallFolder::setFoldersForTesting({}, {});
        KivraTest::TearDown();
    }

    QTemporaryDir folder;
    TestUpdateHost host;
};
} // namespace

TEST_F(CertificateChecksTest, TheStoredKeysFollowADifferentlySignedUpdateThroughResetAndRelaunches)
{
    const QString oldCert = "Old Kivra Signer";
    const QString newCert = "New Kivra Signer";

    // The running copy, first launch, screen recording granted.
    {
        KivraCertificateChecks checks(host);
        checks.finishValidatingCertificatesWithSigningCert(oldCert);
        const Keys keys = storedKeys();
        EXPECT_TRUE(keys.pending.isNull());
        EXPECT_EQ(keys.permission, oldCert);
        EXPECT_EQ(keys.install, oldCert) << "the first launch sets the baseline";

        // The user accepts the reset for an update signed otherwise; the script succeeds.
        const KivraUpdate update = updateSignedBy(newCert);
        EXPECT_TRUE(checks.isPermissionResetNeeded(update));
        // 1000 is the answer of an alert's first button, here the one that accepts the reset.
        host.resetAlertResponse = 1000;
        checks.resetPermissionsForUpdate(update);
        // The reset is still to run when the call returns, so the keys are read only once the host
        // has been asked to terminate.
        ASSERT_TRUE(QTest::qWaitFor([&] { return host.terminations == 1; }, 5000));
        EXPECT_EQ(host.resetAlerts, QList<bool>{true});
        const Keys afterReset = storedKeys();
        EXPECT_EQ(afterReset.pending, newCert);
        EXPECT_TRUE(afterReset.permission.isNull());
        EXPECT_TRUE(afterReset.didReset);
        EXPECT_FALSE(checks.isPermissionResetNeeded(update)) << "the reset is pending for this update now";
        EXPECT_TRUE(checks.isPermissionsResetPendingForUpdate(updateSignedBy(newCert.toUpper())));
    }

    // The old copy starts again (same version); screen recording is gone.
    host.screenRecording = false;
    // Emptied so that the check below speaks of this launch alone.
    host.resetAlerts.clear();
    {
        KivraCertificateChecks checks(host);
        checks.finishValidatingCertificatesWithSigningCert(oldCert);
        const Keys keys = storedKeys();
        // The pending value names the new signer and the old copy is running, so it has to survive
        // this launch.
        EXPECT_EQ(keys.pending, newCert);
        EXPECT_TRUE(keys.permission.isNull());
        EXPECT_TRUE(keys.didReset);
        EXPECT_TRUE(host.resetAlerts.isEmpty());
    }

    // The new copy's first launch.
    BuildInfo::overrideInfoValue("CFBundleVersion", "99");
    {
        KivraCertificateChecks checks(host);
        checks.finishValidatingCertificatesWithSigningCert(newCert);
        const Keys keys = storedKeys();
        // This launch is signed as the pending value says, which settles it. The permission key
        // stays empty until screen recording is granted again.
        EXPECT_TRUE(keys.pending.isNull());
        EXPECT_TRUE(keys.permission.isNull());
        EXPECT_TRUE(keys.didReset);
        EXPECT_EQ(keys.install, newCert);
        EXPECT_EQ(host.onboardings, 1);
        EXPECT_TRUE(VeskPreferences::shouldShowOnboardingToMail(host.accountEmail()));
        EXPECT_TRUE(host.resetAlerts.isEmpty());

        // Screen recording granted again.
        host.screenRecording = true;
        checks.screenPermissionGranted();
        EXPECT_EQ(storedKeys().permission, newCert);
        EXPECT_TRUE(storedKeys().pending.isNull());
    }
}

TEST_F(CertificateChecksTest, FeedValuesMatchByContainingIgnoringCaseAndAFailedResetChangesNothing)
{
    // The signing name has to contain the feed value, not the other way round, hence the second
    // row. Every string contains the empty one, so the third row fails a plain containment test.
    const struct
    {
        QString signing;
        QString feed;
        bool matches;
    } cases[] = {
        {"Developer ID Application: Kivra Labs (AB12)", "kivra labs", true},
        {"Kivra Labs", "Kivra Labs Limited", false},
        {"Kivra Labs", "", false},
        {"", "Kivra Labs", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KivraCertificateChecks::signingCertMatchesAppcastCert(c.signing, c.feed), c.matches)
            << c.signing.toStdString() << " / " << c.feed.toStdString();

    KivraCertificateChecks checks(host);
    checks.finishValidatingCertificatesWithSigningCert("Old Kivra Signer");
    // A missing or empty feed value counts as the same signer although it matches nothing in the
    // table above, so this answer can't be just the opposite of the match.
    EXPECT_FALSE(checks.isUpdateSignedWithDifferentCert(updateSignedBy(QString())))
        << "no value: the same signer";
    EXPECT_FALSE(checks.isUpdateSignedWithDifferentCert(updateSignedBy("")));

    const Keys before = storedKeys();
    // Without its script the reset fails after the user has accepted it.
    QFile::remove(folder.filePath(UpdateInstallFolder::ResetScriptName));
    host.resetAlertResponse = 1000;
    checks.resetPermissionsForUpdate(updateSignedBy("New Kivra Signer"));
    // Past the reset that runs a second after the alert.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    // A failed reset gives no sign to wait for, so the test lets the full second go by; checked
    // sooner, zero terminations would prove nothing.
    ASSERT_TRUE(MainThreadMarks::waitPastTimers(1100));
    EXPECT_EQ(host.terminations, 0);
    const Keys after = storedKeys();
    EXPECT_EQ(after.pending, before.pending);
    EXPECT_EQ(after.permission, before.permission);
    EXPECT_EQ(after.didReset, before.didReset);
}
