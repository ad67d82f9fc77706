#pragma once

// The permission and onboarding windows over the desktop's real facts: a
// private Xvfb (screen readable, XTEST present) or no display at all, camera
// nodes in a folder of the test's own, and no sound server. Alerts are
// answered as the test asks; the main window requests are counted.

#include "foundation/ApplicationServices.h"
#include "foundation/ui/windows/KivraAlert.h"
#include "platform/desktop/Permissions.h"
#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"
#include "settings/OnboardingImages.h"
#include "settings/VeskPermissionsManager.h"

#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "support/XvfbDisplay.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

class MainWindowRequests final : public ApplicationServices
{
public:
    void notifyError(const QString&, const QString&) override {}
    void showModalAlert(const QString&, const QString&) override {}
    void signOut(const QString&) override {}
    void showMainWindow() override { ++shown; }
    void hideMainWindow() override { ++hidden; }
    int shown = 0;
    int hidden = 0;
};

class HostedWindowsFixture : public KivraTest
{
protected:
    static void SetUpTestSuite() { s_display = std::make_unique<XvfbDisplay>(); }
    static void TearDownTestSuite() { s_display.reset(); }

    void SetUp() override
    {
        KivraTest::SetUp();
        ASSERT_TRUE(s_display && s_display->isRunning());
        // Made after the base fixture emptied the temporary folders.
        m_folders = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(QDir(m_folders->path()).mkpath(QStringLiteral("dev")));
        permissions = std::make_shared<Permissions>();
        permissions->setDeviceFolder(devices());
        permissions->setInstallFolder(m_folders->path());
        permissions->setPulseServer("unix:" +
                                    QFile::encodeName(m_folders->filePath(QStringLiteral("no-server"))));
        Permissions::install(permissions);
        onDisplay(true);
        services = std::make_shared<MainWindowRequests>();
        ApplicationServices::install(services);
        m_answerer.setInterval(50);
        QObject::connect(&m_answerer, &QTimer::timeout, [this] { answerAlert(); });
        m_answerer.start();
    }

    void TearDown() override
    {
        m_answerer.stop();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<KivraAlert*>(widget))
                widget->close();
        VeskAccountController::sharedController().setAccount(nullptr);
        OnboardingImages::setFolder({});
        ApplicationServices::install(nullptr);
        Permissions::install(nullptr);
        // Reads the real facts again at the next use.
        VeskPermissionsManager::shared().refreshAccessibilityPermission();
        KivraTest::TearDown();
    }

    // The private display (screen readable, XTEST present), or a display that
    // does not exist (nothing of either).
    void onDisplay(bool available)
    {
        permissions->setDisplayName(available ? s_display->name() : QByteArray(":9999"));
        VeskPermissionsManager::shared().refreshAccessibilityPermission();
    }
    QString devices() const { return m_folders->filePath(QStringLiteral("dev")); }
    // A camera node nobody can use (a plain file), or a usable one (a link to
    // a character device that opens for reading and writing).
    void addCamera(bool usable)
    {
        const QString node = QDir(devices()).filePath(QStringLiteral("video0"));
        QFile::remove(node);
        if (usable) {
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), node));
        } else {
            QFile file(node);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    QString folder() const { return m_folders->path(); }

    static void signIn(const QString& email)
    {
        VeskAccountController::sharedController().setAccount(std::make_shared<VSKAccount>(
            QStringLiteral("7"), email, QStringLiteral("access"), QStringLiteral("refresh")));
    }

    // The next alert is answered with the button of that title.
    void answerNextAlertWith(const QString& button) { m_answers << button; }
    bool alertsAnswered(int timeoutMs = 5000)
    {
        return QTest::qWaitFor([this] { return m_answers.isEmpty(); }, timeoutMs);
    }

    std::shared_ptr<Permissions> permissions;
    std::shared_ptr<MainWindowRequests> services;
    QStringList alertTitles;

private:
    void answerAlert()
    {
        if (m_answers.isEmpty())
            return;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* alert = qobject_cast<KivraAlert*>(widget);
            if (!alert || !alert->isVisible())
                continue;
            for (QPushButton* button : alert->alertButtons()) {
                if (button->text() == m_answers.first()) {
                    m_answers.removeFirst();
                    alertTitles << alert->messageText();
                    button->click();
                    return;
                }
            }
        }
    }

    static inline std::unique_ptr<XvfbDisplay> s_display;
    std::unique_ptr<QTemporaryDir> m_folders;
    QStringList m_answers;
    QTimer m_answerer;
};
