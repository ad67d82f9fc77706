#pragma once

#include "platform/BuildInfo.h"
#include "platform/JobManager.h"
#include "service/APIServiceFixture.h"
#include "service/EndpointOutcome.h"
#include "service/VSKError.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QThreadPool>

#include <utility>

// The account, notice and request-link endpoints against the local service:
// users made to measure, answers cut short, and the query pairs and bodies
// the service recorded.
class AccountServiceFixture : public APIServiceFixture
{
protected:
    void SetUp() override
    {
        APIServiceFixture::SetUp();
        TestHttp::send("DELETE", hook("/__test/raw-next"));
    }
    void TearDown() override
    {
        BuildInfo::clearOverrides();
        APIServiceFixture::TearDown();
    }

    // Makes a user (fields as the service's user hook takes them) and signs the
    // client in as that user.
    QJsonObject signInNewUser(const QJsonObject& fields)
    {
        const QJsonObject user =
            TestHttp::postJson(hook("/__test/users"), QJsonDocument(fields)).json().object();
        const QString token = user.value("access_token").toString();
        EXPECT_FALSE(token.isEmpty());
        client().setToken(token);
        VeskAccountController::sharedController().setAccount(std::make_shared<VSKAccount>(
            QString::number(user.value("id").toInt()), user.value("email").toString(), token,
            user.value("refresh_token").toString()));
        return user;
    }

    static void signOut() { VeskAccountController::sharedController().setAccount(nullptr); }

    // The next request to the path is answered with exactly this text.
    void rawNext(const QString& path, int status, const QByteArray& text)
    {
        const QJsonObject answer{{"path", path}, {"status", status}, {"text", QString::fromUtf8(text)}};
        ASSERT_EQ(TestHttp::postJson(hook("/__test/raw-next"), QJsonDocument(answer)).status, 200);
    }
    void answerNext(const QString& path, int status, const QJsonValue& body)
    {
        const QByteArray text =
            body.isArray() ? QJsonDocument(body.toArray()).toJson() : QJsonDocument(body.toObject()).toJson();
        rawNext(path, status, text);
    }

    // The one request the service recorded for the path (an empty object, and a
    // failed check, when there is not exactly one).
    QJsonObject onlyRequest(const QString& path)
    {
        const QJsonArray requests = recorded(path);
        EXPECT_EQ(requests.size(), 1) << path.toStdString();
        return requests.size() == 1 ? requests.first().toObject() : QJsonObject();
    }
    static QList<std::pair<QString, QString>> queryOf(const QJsonObject& request)
    {
        QList<std::pair<QString, QString>> pairs;
        for (const QJsonValue& item : request.value("query").toArray())
            pairs.append({item.toArray().at(0).toString(), item.toArray().at(1).toString()});
        return pairs;
    }
    // The query pairs without the organisation item the frame adds last.
    static QList<std::pair<QString, QString>> ownQueryOf(const QJsonObject& request)
    {
        auto pairs = queryOf(request);
        if (!pairs.isEmpty() && pairs.last().first == QLatin1String("organization_id"))
            pairs.removeLast();
        return pairs;
    }

    // Nothing reached the service (and nothing is queued to) for a while.
    bool nothingSentTo(const QString& path)
    {
        QTest::qWait(150);
        return recorded(path).isEmpty() && client().manager().jobCount() == 0;
    }

    // Runs the work on a thread of the global pool and waits for it.
    static void onBackgroundThread(const std::function<void()>& work)
    {
        std::atomic_bool done{false};
        QThreadPool::globalInstance()->start([&] {
            work();
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
    }

    // Starts counting reports afresh.
    void freshAnalytics()
    {
        analytics = std::make_shared<RecordingAnalytics>();
        AnalyticsReporter::install(analytics);
    }
    // Errors handed to analytics whose call stack names the operation.
    int reportsFrom(const QString& operation) const
    {
        int count = 0;
        for (const auto& error : analytics->errors())
            if (error.properties.value("call_stack").toString().contains(operation))
                ++count;
        return count;
    }

    static int statusOf(const std::optional<PlatformError>& error)
    {
        return error ? error->userInfo.value(VSKError::FailingResponseStatusKey).toInt() : 0;
    }

    // A row of a table of answers that must fail: the answer's status and text,
    // the error domain expected, and whether the failure is reported.
    struct FailingAnswer
    {
        const char* name;
        int status;
        QByteArray text;
        const char* domain;
        bool reported;
    };
    // What every such row checks once its outcome came: one completion, the
    // domain, the status kept (none when reported) and the reports.
    template <typename Outcome>
    void expectFailedOnce(const Outcome& outcome, const FailingAnswer& row, const QString& operation) const
    {
        // The report goes out with the completion or just after it.
        if (row.reported) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return reportsFrom(operation) > 0; }, 10000)) << row.name;
        } else {
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(outcome.calls(), 1) << row.name;
        EXPECT_EQ(outcome.domain(), QLatin1String(row.domain)) << row.name;
        EXPECT_EQ(statusOf(outcome.error()), row.reported ? 0 : row.status) << row.name;
        EXPECT_EQ(reportsFrom(operation), row.reported ? 1 : 0) << row.name;
    }
};
