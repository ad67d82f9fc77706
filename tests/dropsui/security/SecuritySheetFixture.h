/*
 * Drives the process-wide security sheet from tests against a running local service. A test signs
 * in a user of some plan, opens the sheet for a seeded item, works its rows and menus, closes it,
 * and then reads back the recorded PUT requests and the stored item. Opening fetches the item and
 * its form anew and passes a completion that counts closings, which the waits look at. The sheet
 * controllers are shared and outlive a test, so tear-down closes them and takes their windows off
 * the test's parent window before that window is destroyed.
 */
#pragma once

#include "drops/DropNoticesFixture.h"

#include "dropsui/security/VeskDropSecurityOptionViewController.h"
#include "dropsui/security/VeskDropSecurityWindowController.h"
#include "dropsui/security/VeskExpirationAdvancedViewController.h"
#include "dropsui/security/VeskExpirationBasicViewController.h"
#include "dropsui/security/VeskMenuManager.h"
#include "foundation/VeskPreferences.h"
#include "notifications/VeskNotification.h"
#include "platform/desktop/Pasteboard.h"
#include "service/VSKPlan.h"
#include "service/ui/VeskUpgradeWindow.h"

#include <QAction>
#include <QJsonArray>
#include <QMenu>
#include <QTest>
#include <QWidget>

// The security sheet against the local service, for a paid or a free user,
// with desktop notices going to the test's notification server on a private
// bus and the real clipboard.
class SecuritySheetFixture : public DropNoticesFixture
{
protected:
    void SetUp() override
    {
        DropNoticesFixture::SetUp();
        parentWindow = std::make_unique<QWidget>();
        parentWindow->resize(600, 500);
        parentWindow->show();
    }
    void TearDown() override
    {
        for (auto* sheet : {&sheet(), &VeskDropSecurityWindowController::sharedCollectionsController()}) {
            if (sheet->isSheetVisible())
                sheet->cancelButtonClicked();
            // Closing may need turns of the event loop, so the wait runs it until the window is
            // hidden. Only then is the window unparented, because a Qt parent deletes its children
            // and would take the shared controller's window with it.
            EXPECT_TRUE(QTest::qWaitFor([sheet] { return !sheet->window()->isVisible(); }, 10000));
            sheet->window()->setParent(nullptr);
        }
        // Asks only for an offer window that already exists, so tests that never showed one do not
        // create it here.
        if (auto* upgrade = VeskUpgradeWindow::sharedControllerIfLoaded())
            upgrade->orderOut();
        parentWindow.reset();
        DropNoticesFixture::TearDown();
    }

    static VeskDropSecurityWindowController& sheet()
    {
        return VeskDropSecurityWindowController::sharedController();
    }

    // A new user of that plan ("pro" or "free"), signed in.
    QJsonObject signInWithPlan(const QString& planCode)
    {
        // The plan goes both to the service, with the new user, and onto the local account, so the
        // two sides agree.
        const QJsonObject user = signInNewUser(QJsonObject{{"plan_code", planCode}});
        auto plan = std::make_shared<VSKPlan>();
        plan->setPlanCode(planCode);
        VeskAccountController::sharedController().account()->setPlan(plan);
        userId = QString::number(user.value("id").toInt());
        email = user.value("email").toString();
        return user;
    }

    VSKDropRef fetchDrop(const QString& slug)
    {
        return VSKDrop::initWithDictionary(itemJson(slug).toVariantMap());
    }
    QJsonObject itemJson(const QString& slug)
    {
        const auto answer = asUser(QStringLiteral("GET"), QStringLiteral("/api/v4/items/") + slug);
        EXPECT_EQ(answer.status, 200) << answer.body.constData();
        return answer.json().object();
    }
    QJsonObject securityOf(const QString& slug) { return itemJson(slug).value("security").toObject(); }

    // The item's security form as the openers fetch it.
    VeskDropSecuritySettingsRef fetchSettings(const VSKDropRef& drop)
    {
        // The answer arrives through the event loop and is written into these locals. A missing
        // form is reported as a failure, yet the caller still gets settings built from an empty
        // map.
        std::optional<QVariantMap> form;
        bool done = false;
        client().getDropSecuritySettingsWithDrop(drop, [&](std::optional<QVariantMap> answer, auto) {
            form = std::move(answer);
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
        EXPECT_TRUE(form.has_value());
        return VeskDropSecuritySettings::initWithJSONDictionary(form.value_or(QVariantMap()));
    }

    // Opens the sheet for the drop as the drops list does.
    void open(const QString& slug)
    {
        drop = fetchDrop(slug);
        ASSERT_TRUE(drop);
        // Reset here so that a second open in the same test waits for its own closing.
        ended = 0;
        sheet().setSecuritySettings(fetchSettings(drop));
        sheet().setDrop(drop);
        sheet().beginSheet(parentWindow.get(), [this] { ++ended; });
        // A failed ASSERT leaves only this method, not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet().window()));
    }
    bool waitEnded(int timeoutMs = 10000)
    {
        return QTest::qWaitFor([this] { return ended > 0; }, timeoutMs);
    }
    QJsonArray puts(const QString& slug) { return recorded(QStringLiteral("/api/v4/items/") + slug, "PUT"); }

    template <typename Row> Row* row()
    {
        // Returns the first row of the asked type, or null, so callers check the pointer before
        // use.
        for (auto* candidate : sheet().optionControllers())
            if (auto* typed = qobject_cast<Row*>(candidate))
                return typed;
        return nullptr;
    }
    VeskDropSecurityOptionViewController* rowNamed(const QString& name)
    {
        for (auto* candidate : sheet().optionControllers())
            if (candidate->optionName() == name)
                return candidate;
        return nullptr;
    }
    static void chooseExpiry(int tag)
    {
        QAction* item =
            VeskMenuManager::itemWithTag(sheet().expirationBasicController()->expirationMenu(), tag);
        ASSERT_TRUE(item) << tag;
        // Triggering the action takes the same route as a user's pick from the menu.
        item->trigger();
    }

    std::unique_ptr<QWidget> parentWindow;
    VSKDropRef drop;
    QString email;
    int ended = 0;
};
