/*
 * Replaces the statically installed analytics, menu and account services with doubles a test can
 * control and inspect. The fixture installs them after the base set-up, starting from a non-pro
 * account, and passes nullptr to all three services before the base tear-down. Menu removals are
 * stored under a lock and read back as a copy, so they can be recorded on one thread and checked
 * on another.
 */
#pragma once

// Doubles and fixture shared by the settings-store tests.

#include "foundation/AccountStatus.h"
#include "foundation/AnalyticsReporter.h"
#include "foundation/ApplicationMenu.h"
#include "platform/UserDefaults.h"
#include "support/RecordingAnalytics.h"
#include "support/TestEnvironment.h"

#include <QMutex>
#include <QThread>

#include <memory>
#include <vector>

class FixedAccountStatus final : public AccountStatus
{
public:
    explicit FixedAccountStatus(bool pro) : m_pro(pro) {}
    bool isProAccount() const override { return m_pro; }

private:
    bool m_pro;
};

class RecordingMenu final : public ApplicationMenu
{
public:
    struct Removal
    {
        QString menuTitle;
        QString itemTitle;
        // Identifies the calling thread for comparison only; it is not owned and may have ended by
        // the time a test reads it.
        QThread* thread;
    };

    void removeItems(const QString& menuTitle, const QString& itemTitle) override
    {
        QMutexLocker locker(&m_lock);
        m_removals.push_back({menuTitle, itemTitle, QThread::currentThread()});
    }

    std::vector<Removal> removals() const
    {
        QMutexLocker locker(&m_lock);
        return m_removals;
    }

private:
    mutable QMutex m_lock;
    std::vector<Removal> m_removals;
};

class VeskPreferencesFixture : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        AnalyticsReporter::install(analytics);
        ApplicationMenu::install(menu);
        setProAccount(false);
    }

    void TearDown() override
    {
        AnalyticsReporter::install(nullptr);
        ApplicationMenu::install(nullptr);
        AccountStatus::install(nullptr);
        KivraTest::TearDown();
    }

    static void setProAccount(bool pro) { AccountStatus::install(std::make_shared<FixedAccountStatus>(pro)); }
    static UserDefaults& defaults() { return UserDefaults::standard(); }

    // GoogleTest builds a new fixture for each test, so both recorders start out empty.
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    std::shared_ptr<RecordingMenu> menu = std::make_shared<RecordingMenu>();
};
