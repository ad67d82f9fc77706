/*
 * Runs the REST client against a local service and keeps what comes back for tests to inspect.
 * Set-up installs recorders for analytics and interface requests, replaces the shared client, then
 * creates a user through a service hook and signs it in. A test sends requests with call(), pumps
 * the event loop in waitForAll(), and only then reads the answers by index. Completions may arrive
 * on another thread, so answers live in shared objects whose atomic counter marks them as
 * complete. Further helpers ask the service what it received or make it fail a coming request.
 */
#pragma once

#include "foundation/AnalyticsReporter.h"
#include "foundation/ApplicationServices.h"
#include "service/VSKAPIv5.h"
#include "service/VeskAccountController.h"
#include "support/DevServiceProcess.h"
#include "support/LocalServiceTest.h"
#include "support/RecordingAnalytics.h"
#include "support/TestEnvironment.h"
#include "support/TestHttp.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

// Records what the client asks of the interface.
class RecordingApplicationServices final : public ApplicationServices
{
public:
    void notifyError(const QString& title, const QString& description) override
    {
        // Notices can come from the client's worker threads, so each list is changed only under
        // the lock.
        QMutexLocker locker(&lock);
        notices << title + QLatin1Char('|') + description;
    }
    void showModalAlert(const QString& message, const QString&) override
    {
        QMutexLocker locker(&lock);
        alerts << message;
    }
    void signOut(const QString& sender) override
    {
        QMutexLocker locker(&lock);
        signOutSenders << sender;
        // Raised after the sender is stored, so a test that sees the count go up will find the
        // sender in the list.
        ++signOuts;
    }
    void showMainWindow() override { ++windowsShown; }
    void clearDraggingCache() override { ++draggingCacheClears; }

    // Guards the three lists. A test should hold it when reading them while requests may still be
    // running; the atomic counters can be read without it.
    QMutex lock;
    QStringList notices;
    QStringList alerts;
    QStringList signOutSenders;
    std::atomic_int signOuts{0};
    std::atomic_int windowsShown{0};
    std::atomic_int draggingCacheClears{0};
};

// One answer of the client, with the thread it arrived on and how many times
// the completion ran.
struct CallResult
{
    std::optional<QByteArray> body;
    std::optional<PlatformError> error;
    QThread* thread = nullptr;
    // Shared between copies, so the copy returned by call() also learns of completion. A count
    // above 1 shows that a completion ran more than once.
    std::shared_ptr<std::atomic_int> calls = std::make_shared<std::atomic_int>(0);
    bool done() const { return calls->load() > 0; }
};

// The REST client against the local service, with a fresh user signed in.
class APIServiceFixture : public LocalServiceTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        ASSERT_SERVICE_RUNNING();
        analytics = std::make_shared<RecordingAnalytics>();
        AnalyticsReporter::install(analytics);
        services = std::make_shared<RecordingApplicationServices>();
        ApplicationServices::install(services);
        // Set before the shared client is dropped, so that the client created next runs under the
        // short time scale from its start.
        VSKAPIv5::setTimeScaleForTesting(0.001);
        VSKAPIv5::resetShared();
        client().setBaseURL(api().toString());
        const auto user =
            TestHttp::postJson(hook("/__test/users"), QJsonDocument(QJsonObject{})).json().object();
        // The id arrives as a JSON number but accounts use text. A missing id would turn into "0"
        // here without any error.
        userId = QString::number(user.value("id").toInt());
        accessToken = user.value("access_token").toString();
        refreshToken = user.value("refresh_token").toString();
        // A failed reply parses to an empty object and so to an empty token. Stopping here keeps
        // that from showing up later as puzzling refusals.
        ASSERT_FALSE(accessToken.isEmpty());
        client().setToken(accessToken);
        VeskAccountController::sharedController().setAccount(
            std::make_shared<VSKAccount>(userId, user.value("email").toString(), accessToken, refreshToken));
        // Done last, so that requests sent during set-up do not appear in what recorded() returns
        // and faults left from an earlier test do not hit this one.
        TestHttp::send("DELETE", hook("/__test/requests"));
        TestHttp::send("DELETE", hook("/__test/faults"));
    }

    void TearDown() override
    {
        // The account first: taking it away goes through a client, which the
        // reset then ends with its work.
        VeskAccountController::sharedController().setAccount(nullptr);
        VSKAPIv5::resetShared();
        // The recorders are removed only after the client is gone, so work that is still ending
        // can report to them.
        AnalyticsReporter::install(nullptr);
        ApplicationServices::install(nullptr);
        // The scale is static and would otherwise carry over into later tests in the same process.
        VSKAPIv5::setTimeScaleForTesting(1.0);
        KivraTest::TearDown();
    }

    // Looks the client up on each use. A stored reference would dangle after resetShared().
    static VSKAPIv5& client() { return VSKAPIv5::shared(); }
    static QUrl api() { return serviceApiUrl(); }
    // Plain joining, so the path must begin with a slash.
    static QUrl hook(const QString& path) { return QUrl(api().toString() + path); }

    // Sends one request through the endpoints' road (hand-off, job, answer).
    CallResult call(const QString& method, const QString& path,
                    std::optional<QVariantMap> parameters = std::nullopt, bool refusalToldBySender = false)
    {
        // Only the counter of this returned value is ever updated. Body, error and thread are
        // filled in the stored copy, to be read through result().
        CallResult result;
        HttpRequest request = client().defaultRequest(client().endpointURL(path));
        request.method = method;
        request.refusalToldBySender = refusalToldBySender;
        auto calls = result.calls;
        auto shared = std::make_shared<CallResult>();
        // Stored before the hand-off, so the index follows the order of the calls and waitForAll()
        // knows of the request even if its answer comes at once.
        m_results.push_back(shared);
        shared->calls = calls;
        // The callback owns a share of the result, so a late answer still has somewhere to write
        // after the fixture is gone.
        client().handOff(request, parameters, 4,
                         [shared](std::optional<QByteArray> body, std::optional<PlatformError> error) {
                             shared->body = body;
                             shared->error = error;
                             shared->thread = QThread::currentThread();
                             // Must stay last: done() looks only at this counter, and a waiting
                             // test may read the other fields as soon as it rises.
                             ++*shared->calls;
                         });
        m_last = shared;
        return result;
    }

    // Waits (pumping the main thread) until every call so far has completed.
    bool waitForAll(int timeoutMs = 20000)
    {
        // Returns false when the time runs out, and true at once when no call has been made.
        // Pumping events matters because a completion delivered to the main thread could not run
        // while that thread was blocked.
        return QTest::qWaitFor(
            [this] {
                for (const auto& r : m_results)
                    if (!r->done())
                        return false;
                return true;
            },
            timeoutMs);
    }
    // Index 0 is the first call of the test. An index past the end throws.
    const CallResult& result(size_t index) const { return *m_results.at(index); }

    // Requests the service recorded for a path.
    QJsonArray recorded(const QString& path, const QString& method = {})
    {
        // Encoding keeps a path's own "?" or "&" from being read as part of this query:
        // "/api/v4/items" becomes "%2Fapi%2Fv4%2Fitems".
        QString query =
            QStringLiteral("/__test/requests?path=") + QString::fromUtf8(QUrl::toPercentEncoding(path));
        if (!method.isEmpty())
            query += QStringLiteral("&method=") + method;
        // A reply without a "requests" field also gives an empty array, so an empty result alone
        // does not prove that nothing was sent.
        return TestHttp::get(hook(query)).json().object().value("requests").toArray();
    }

    void failNext(const QString& path, int status, const QJsonObject& body = {})
    {
        // The body is added only when one is given, so the service can tell a fault without a body
        // from one with an empty body.
        QJsonObject fault{{"path", path}, {"status", status}};
        if (!body.isEmpty())
            fault.insert("body", body);
        // A fatal assertion returns from this function only. The calling test goes on, although it
        // is marked as failed.
        ASSERT_EQ(TestHttp::postJson(hook("/__test/fail-next"), QJsonDocument(fault)).status, 200);
    }

    std::shared_ptr<RecordingAnalytics> analytics;
    std::shared_ptr<RecordingApplicationServices> services;
    QString userId;
    QString accessToken;
    QString refreshToken;

private:
    std::vector<std::shared_ptr<CallResult>> m_results;
    std::shared_ptr<CallResult> m_last;
};
