/*
 * Helpers that let update tests work with real programs and files: they run tools, read and write
 * files, make certificates and signatures, and answer for the app around the updater. TestSigning
 * finds its files by name in one folder, so an authority has to be made before its signers, and a
 * signer before anything is signed with it. TestUpdateHost is steered through public fields, which
 * a test sets as answers beforehand or reads as a record afterwards. A failed tool or an
 * unwritable file is reported to gtest on the spot.
 */
#pragma once

#include "notifications/UpdateHost.h"
#include "notifications/UpdateInstallFolder.h"
#include "support/DevServiceProcess.h"
#include "support/TestHttp.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Runs a program to its end (30 s at most); its standard output, or a null
// array when it failed.
inline QByteArray runTool(const QString& program, const QStringList& arguments, const QString& folder = {})
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    // waitForFinished() is also false when the program never started, and the exit status and code
    // are then not looked at.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    QByteArray out = process.readAllStandardOutput();
    // A program that prints nothing may yield a null array; it becomes an empty one here, so null
    // keeps its single meaning of failure.
    return out.isNull() ? QByteArray("") : out;
}

// Creates missing parent folders and replaces earlier content. An existing file keeps its
// permissions, and executable only adds the owner's right to run it.
inline void writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner);
}

// A file that is missing or cannot be opened reads as empty without failing the test, so callers
// can poll for one that is still to come.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A certificate authority and signers made with openssl, and detached CMS
// signatures by them.
class TestSigning
{
public:
    // Only remembers the folder, so a new object over the same path can use keys that another one
    // made.
    explicit TestSigning(const QString& folder) : m_folder(folder) {}

    // Makes <name>.key and <name>.pem: a self-signed CA.
    void makeAuthority(const QString& name, const QString& commonName)
    {
        // With -nodes the key is stored without a passphrase, so later calls never stop to ask for
        // one. The extensions mark the certificate as one that may sign others.
        runTool(QStringLiteral("openssl"),
                {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path(name, "key"), "-out",
                 path(name, "pem"), "-days", "30", "-subj", "/CN=" + commonName, "-addext",
                 "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    }
    // Makes <name>.key and <name>.pem signed by the authority.
    void makeSigner(const QString& name, const QString& commonName, const QString& authority)
    {
        // Takes two steps: a request with the signer's own key, then a certificate for it issued
        // by the authority. The extension file in between marks the result as no authority itself,
        // fit only for digital signatures.
        runTool(QStringLiteral("openssl"),
                {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", path(name, "key"), "-out",
                 path(name, "csr"), "-subj", "/CN=" + commonName});
        writeFile(path(name, "ext"), "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n");
        runTool(QStringLiteral("openssl"),
                {"x509", "-req", "-in", path(name, "csr"), "-CA", path(authority, "pem"), "-CAkey",
                 path(authority, "key"), "-CAcreateserial", "-out", path(name, "pem"), "-days", "30",
                 "-extfile", path(name, "ext")});
    }
    // Writes a detached DER signature of file to signature.
    void sign(const QString& file, const QString& signer, const QString& signature) const
    {
        // -binary keeps openssl from converting line endings, which would change the bytes of an
        // archive before they are signed.
        runTool(QStringLiteral("openssl"),
                {"cms", "-sign", "-binary", "-in", file, "-signer", path(signer, "pem"), "-inkey",
                 path(signer, "key"), "-outform", "DER", "-out", signature});
    }
    QString path(const QString& name, const QString& extension) const
    {
        return m_folder + QLatin1Char('/') + name + QLatin1Char('.') + extension;
    }

private:
    QString m_folder;
};

// The update flow's host in tests: answers what the test sets and records
// what the flow asks for. Permissions other than automation are granted;
// automation is the real answer for the install folder unless set.
class TestUpdateHost final : public UpdateHost
{
public:
    bool isBusy() const override { return busy; }
    void hideUpdatePanel() override { ++panelHides; }
    bool hasPermission(int type) const override
    {
        // The argument of value_or() is evaluated even when automation is set, so the install
        // folder is examined either way; the set value merely wins.
        if (type == 3)
            return automation.value_or(UpdateInstallFolder::canReplaceInstalledCopy());
        if (type == 0)
            return screenRecording;
        return true;
    }
    int runAutomaticUpdatesAlert() override
    {
        ++automaticAlerts;
        return automaticAlertResponse;
    }
    int runResetPermissionsAlert(bool forUpdate) override
    {
        // One entry per alert, so the list shows both how many were asked for and whether each was
        // for an update.
        resetAlerts << forUpdate;
        return resetAlertResponse;
    }
    void openURL(const QUrl& url) override { urls << url; }
    QString serviceAddress() const override { return service; }
    qint64 processId() const override { return pid; }
    bool hasValidAccount() const override { return true; }
    QString accountEmail() const override { return QStringLiteral("user@example.com"); }
    void showOnboarding() override { ++onboardings; }
    // Only counted, so the test process lives on after the flow asks the app to quit.
    void terminate() override { ++terminations; }

    bool busy = false;
    std::optional<bool> automation;
    bool screenRecording = true;
    int automaticAlertResponse = 1001;
    int resetAlertResponse = 1001;
    QString service;
    // Stays 0 until a test supplies the id of the process that plays the running app.
    qint64 pid = 0;
    int panelHides = 0;
    int automaticAlerts = 0;
    int onboardings = 0;
    int terminations = 0;
    QList<bool> resetAlerts;
    QList<QUrl> urls;
};
