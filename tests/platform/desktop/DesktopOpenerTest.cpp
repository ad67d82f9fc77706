#include "platform/desktop/DesktopOpener.h"
#include "platform/desktop/DesktopUrlHandler.h"

#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

// The desktop's programs are stand-in scripts: each writes its arguments, one
// a line, to a file beside it, then runs the shell text it was made with.
class DesktopOpenerTest : public KivraTest
{
protected:
    // The base class goes first, because the folder for the scripts lies under the root it
    // prepares.
    void SetUp() override
    {
        KivraTest::SetUp();
        folder = TestEnvironment::root() + QStringLiteral("/programs");
        QDir().mkpath(folder);
        // As the application runs: QDesktopServices hands the addresses over.
        DesktopUrlHandler::install();
        // The handler outlives this call and holds a pointer to the fixture, so TearDown has to
        // clear it before the fixture is destroyed.
        DesktopOpener::setFailureHandler(
            [this](const DesktopOpener::Failure& failure) { failures.append(failure); });
    }
    // The handler, the URL handler and the program names belong to the whole process, not to the
    // fixture. Left as they are, they would reach into the tests that follow.
    void TearDown() override
    {
        DesktopOpener::setFailureHandler({});
        DesktopUrlHandler::uninstall();
        DesktopOpener::setProgramsForTesting(QStringLiteral("xdg-open"), QStringLiteral("xdg-email"));
        KivraTest::TearDown();
    }

    // Returns the path of a script that can be run. It empties its .args file at each start, so
    // the file tells of the latest run only, and the exit code is that of the shell text passed
    // in.
    QString program(const QString& name, const QByteArray& script)
    {
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >\"$0.args\"\n" + script +
                   "\n");
        // Closing writes out what is still buffered. Without the execute permission set next, the
        // script could not be started.
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    // Gives an empty list as long as the script has not run, so a test can poll it. Skipping empty
    // parts drops the piece behind the last line break, but an empty argument would be lost with
    // it.
    QStringList argumentsOf(const QString& path) const
    {
        QFile file(path + QStringLiteral(".args"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString folder;
    QList<DesktopOpener::Failure> failures;
};

TEST_F(DesktopOpenerTest, WhatTheDesktopCannotOpenIsReported)
{
    // The target is what a failure names, which need not be what the program was given: the token
    // is cut out, a folder loses its scheme and an e-mail shrinks to its recipient.
    struct Case
    {
        const char* name;
        QUrl url;
        DesktopOpener::Failure::Kind kind;
        QString target;
    };
    const Case cases[] = {
        {"a signed-in page loses its token",
         QUrl(QStringLiteral("https://kivra.example/plans?token=s3cret&x=1")),
         DesktopOpener::Failure::Address, QStringLiteral("https://kivra.example/plans?x=1")},
        {"a folder is named by its path", QUrl::fromLocalFile(QStringLiteral("/tmp/some folder")),
         DesktopOpener::Failure::Folder, QStringLiteral("/tmp/some folder")},
        {"an e-mail by its recipient", QUrl(QStringLiteral("mailto:help@kivra.example?subject=Hi")),
         DesktopOpener::Failure::Mail, QStringLiteral("help@kivra.example")},
    };
    // xdg-open's answer when it found no program: its complaint and exit code 3.
    const QString opener = program(QStringLiteral("xdg-open"),
                                   "echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3");
    // All three cases go to this one script, the mailto address too, because openUrl is used and
    // not composeEmail.
    DesktopOpener::setProgramsForTesting(opener, QStringLiteral("xdg-email"));
    for (const Case& c : cases) {
        // Emptied for each case, so that first() below cannot be the failure of the case before.
        failures.clear();
        LogCapture log;
        EXPECT_TRUE(DesktopOpener::openUrl(c.url)) << c.name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.isEmpty(); }, 10000)) << c.name;
        EXPECT_EQ(failures.first().kind, c.kind) << c.name;
        EXPECT_EQ(failures.first().target, c.target) << c.name;
        EXPECT_TRUE(failures.first().output.contains(QStringLiteral("no method available"))) << c.name;
        // The program gets the full address, token included, and a local file as a plain path.
        // Only the report and the log are shortened.
        EXPECT_EQ(argumentsOf(opener).value(0),
                  c.url.isLocalFile() ? c.url.toLocalFile() : c.url.toString(QUrl::FullyEncoded))
            << c.name;
        // The complaint reaches the log, never the token.
        EXPECT_FALSE(log.startingWith(QStringLiteral("[desktop] xdg-open said:")).isEmpty()) << c.name;
        for (const LogCapture::Line& line : log.lines())
            EXPECT_FALSE(line.message.contains(QStringLiteral("s3cret"))) << line.message.toStdString();
    }
}

TEST_F(DesktopOpenerTest, AProgramThatOpensOrKeepsRunningIsNoFailure)
{
    const QString opens = program(QStringLiteral("opens"), "exit 0");
    // The exec puts sleep in the place of the shell, and its three seconds reach well beyond the
    // 600 ms waited below, so it is still running when the failures are checked.
    const QString stays = program(QStringLiteral("stays"), "exec sleep 3");
    for (const QString& opener : {opens, stays}) {
        DesktopOpener::setProgramsForTesting(opener, QStringLiteral("xdg-email"), 300);
        LogCapture log;
        EXPECT_TRUE(DesktopOpener::openUrl(QUrl(QStringLiteral("https://kivra.example/"))));
        // Makes sure the program has really started. Otherwise an empty list of failures could
        // simply mean that nothing had run yet.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !argumentsOf(opener).isEmpty(); }, 10000));
        QTest::qWait(600);
        EXPECT_TRUE(failures.isEmpty()) << opener.toStdString();
    }
    // A missing program fails at once.
    DesktopOpener::setProgramsForTesting(folder + QStringLiteral("/missing"), QStringLiteral("xdg-email"));
    // Here the failure is in the list as soon as the call returns, so there is no waiting, unlike
    // with a program that starts and then exits with an error.
    EXPECT_FALSE(DesktopOpener::runOpener(QUrl(QStringLiteral("https://kivra.example/"))));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.first().target, QStringLiteral("https://kivra.example/"));
}

TEST_F(DesktopOpenerTest, AnEMailCarriesItsFileAndReportsAMissingMailProgram)
{
    const QString mailer = program(QStringLiteral("xdg-email"), "exit 3");
    DesktopOpener::setProgramsForTesting(QStringLiteral("xdg-open"), mailer);
    const DesktopOpener::Email email{QStringLiteral("help@kivra.example"), QStringLiteral("Kivra Support"),
                                     QStringLiteral("Logs: /tmp/logs.zip"), QStringLiteral("/tmp/logs.zip")};
    EXPECT_TRUE(DesktopOpener::composeEmail(email));
    // The failure is only known when the script has exited, so its file of arguments is complete
    // by now.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.isEmpty(); }, 10000));
    // The whole list is compared, order included: the options come first and the recipient last.
    // The subject and the body stay one argument each in spite of their spaces, as no shell splits
    // them.
    EXPECT_EQ(argumentsOf(mailer),
              (QStringList{"--utf8", "--subject", "Kivra Support", "--body", "Logs: /tmp/logs.zip",
                           "--attach", "/tmp/logs.zip", "help@kivra.example"}));
    EXPECT_EQ(failures.first().kind, DesktopOpener::Failure::Mail);
    EXPECT_EQ(failures.first().target, QStringLiteral("help@kivra.example"));
    // The failure also carries the file's path, so whoever handles it can still point to the file.
    EXPECT_EQ(failures.first().attachment, QStringLiteral("/tmp/logs.zip"));
}
