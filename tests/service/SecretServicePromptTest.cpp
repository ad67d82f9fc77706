// The Secret Service's prompts (a first login's "choose a password for the new
// keyring") against a stand-in service on a bus of the test's own, whose
// prompt is answered when the test says, as by a user taking that long.
#include "platform/SecretServiceKeychain.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

namespace {
const QString kHelper = QStringLiteral(KIVRA_BINARY_DIR "/tests/kivra-test-prompting-secret-service");
const QString kService = QStringLiteral("Kivra prompt test");
const QString kAccount = QStringLiteral("me@example.test");
} // namespace

class SecretServicePromptTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        ASSERT_TRUE(m_bus.start()) << m_bus.errorString().toStdString();
        m_previousBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
    }
    void TearDown() override
    {
        if (m_keyring.state() != QProcess::NotRunning) {
            m_keyring.closeWriteChannel();
            if (!m_keyring.waitForFinished(5000))
                m_keyring.kill();
            m_keyring.waitForFinished(5000);
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_previousBus);
        KivraTest::TearDown();
    }

    // Starts the stand-in, whose new-keyring prompt is answered answerMs after it shows.
    bool startKeyring(int answerMs)
    {
        m_keyring.start(kHelper, {QString::number(answerMs)});
        const QDeadlineTimer deadline(20000);
        while (!m_output.contains("ready\n") && !deadline.hasExpired() &&
               m_keyring.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            m_output += m_keyring.readAllStandardOutput();
        return m_output.contains("ready\n");
    }
    // Whether the stand-in was told to dismiss its prompt (within the time limit).
    bool dismissed(int withinMs)
    {
        const QDeadlineTimer deadline(withinMs);
        while (!m_output.contains("dismissed\n") && !deadline.hasExpired()) {
            m_keyring.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
            m_output += m_keyring.readAllStandardOutput();
        }
        return m_output.contains("dismissed\n");
    }

private:
    PrivateSessionBus m_bus;
    QByteArray m_previousBus;
    QProcess m_keyring;
    QByteArray m_output;
};

TEST_F(SecretServicePromptTest, APromptWaitsForTheUsersAnswerLongerThanACall)
{
    // Each call may take a second; choosing the new keyring's password takes three.
    ASSERT_TRUE(startKeyring(3000)) << "build kivra-test-prompting-secret-service";
    SecretServiceKeychain keychain(1000, 30000);
    const auto saved = keychain.save("the key", kService, kAccount);
    ASSERT_EQ(saved.status, Keychain::Status::Ok) << saved.message.toStdString();
    const auto read = keychain.read(kService, kAccount);
    EXPECT_EQ(read.status, Keychain::Status::Ok) << read.message.toStdString();
    EXPECT_EQ(read.data, QByteArray("the key"));
    EXPECT_FALSE(dismissed(0));
}

TEST_F(SecretServicePromptTest, APromptNobodyAnswersIsDismissedAfterItsOwnTimeLimit)
{
    ASSERT_TRUE(startKeyring(60000)) << "build kivra-test-prompting-secret-service";
    SecretServiceKeychain keychain(1000, 2000);
    QElapsedTimer clock;
    clock.start();
    const auto saved = keychain.save("the key", kService, kAccount);
    EXPECT_EQ(saved.status, Keychain::Status::Error);
    EXPECT_EQ(saved.message, QStringLiteral("The Secret Service's prompt was not answered within 2 s"));
    // Past the call's limit of 1 s: the prompt had its own (coarse timers may
    // end it up to 5 % early).
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_TRUE(dismissed(10000));
}
