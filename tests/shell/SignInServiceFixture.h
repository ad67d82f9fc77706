/*
 * Gives sign-in tests a known starting point and the data to build sign-in links from. SetUp asks
 * the running local service for a new user and keeps its id and tokens; a test puts these into
 * authLink and passes the result to VeskURLSchemeManager. The account controller, client and
 * sign-in state are shared by the whole process, so they are reset both before and after each
 * test.
 */
#pragma once

#include "platform/UserDefaults.h"
#include "service/SignInState.h"
#include "service/VSKAPIv5.h"
#include "service/VeskAccountController.h"
#include "shell/VeskURLSchemeManager.h"
#include "support/DevServiceProcess.h"
#include "support/LocalServiceTest.h"
#include "support/TestEnvironment.h"
#include "support/TestHttp.h"

#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

// The local service with a fresh user, a fresh client and account controller,
// and the application ready for URL commands; nothing signed in yet.
class SignInServiceFixture : public LocalServiceTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        ASSERT_SERVICE_RUNNING();
        // A process-wide setting, which is why TearDown puts it back to 1.0.
        VSKAPIv5::setTimeScaleForTesting(0.001);
        VeskAccountController::resetShared();
        VSKAPIv5::resetShared();
        UserDefaults::standard().setString(QStringLiteral("baseurl"), s_service->apiUrl().toString());
        const auto user = TestHttp::postJson(QUrl(s_service->apiUrl().toString() + "/__test/users"),
                                             QJsonDocument(QJsonObject{}))
                              .json()
                              .object();
        userId = QString::number(user.value("id").toInt());
        access = user.value("access_token").toString();
        refresh = user.value("refresh_token").toString();
        VeskURLSchemeManager::setAppIsReady(true);
        SignInState::reset();
    }
    void TearDown() override
    {
        VeskURLSchemeManager::setAppIsReady(false);
        SignInState::reset();
        VeskAccountController::resetShared();
        VSKAPIv5::resetShared();
        VSKAPIv5::setTimeScaleForTesting(1.0);
        KivraTest::TearDown();
    }

    static QUrl authLink(const QList<QPair<QString, QString>>& items)
    {
        QUrl url(QStringLiteral("orvane://auth"));
        QUrlQuery query;
        query.setQueryItems(items);
        url.setQuery(query);
        return url;
    }

    QString userId;
    QString access;
    QString refresh;
};
