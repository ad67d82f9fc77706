/*
 * Tests the job manager from scheduling to removal: order, named queues, retries, cancelling,
 * suspension and shutdown. Jobs are scripted: a description carries a run script and an optional
 * retry script, and each call made on the job adds a line to a shared journal, which the tests
 * compare with the expected history. Held runs stay unfinished until a test reports their result,
 * which fixes the moment at which a queue moves on. Since jobs run on other threads, a test waits
 * for a journal line or a held run before it acts on it.
 */
#include "platform/JobQueue.h"
#include "platform/Dispatch.h"
#include "platform/JobManager.h"
#include "platform/JobParameter.h"
#include "platform/JobScheduler.h"
#include "platform/JobTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/ThreadNames.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <random>
#include <thread>

using namespace std::chrono_literals;

// Readable QString values in failure messages.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace JobTesting;

// Gives each test a manager with scripted jobs, a journal and a store of held runs, and checks
// after each test that no rule about overlapping calls or threads was broken.
class JobQueueTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        manager = std::make_unique<JobManager>(std::make_unique<ScriptedCreator>(), "test");
        // Bounds how long destroying the manager may wait for unfinished runs. One test shortens
        // it to 200 ms.
        manager->setShutdownTimeout(5s);
    }
    void TearDown() override
    {
        // Held runs are reported first; otherwise resetting the manager would wait for them until
        // its shutdown timeout.
        held.finishAll();
        // Destroyed before the journal is checked, because shutting down can itself call jobs and
        // add lines.
        manager.reset();
        EXPECT_TRUE(journal->matching(".* overlap").isEmpty()) << journal->lines().join('\n').toStdString();
        EXPECT_TRUE(journal->matching(".* on main thread").isEmpty());
        KivraTest::TearDown();
    }

    // Builds a job that writes to this fixture's journal. Without a run script the job succeeds,
    // and without a retry script a failed job is retried while its limit lasts.
    JobDescription describe(const QString& name, RunScript run = {}, RetryScript retry = {},
                            const QString& type = "ScriptedJob") const
    {
        // The parameters travel in a QVariantMap, so the journal pointer and the scripts have to
        // be wrapped to fit into a QVariant.
        QVariantMap params{{"name", name}, {"journal", JobParameter::wrap(journal)}};
        // An empty script is left out of the map instead of being passed as an empty function.
        if (run)
            params["run"] = JobParameter::wrap(std::move(run));
        if (retry)
            params["retry"] = JobParameter::wrap(std::move(retry));
        return JobDescription(type, params);
    }
    // Waits until the job's removal is in the journal, whatever its result. The name goes into a
    // pattern, so a name with special characters would need escaping.
    bool removed(const QString& name) const
    {
        return waitFor([&] { return !journal->matching(name + " removed").isEmpty(); });
    }

    // Members are destroyed in reverse order, so the manager goes before the held runs and the
    // journal that its jobs use.
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    HeldRuns held;
    std::unique_ptr<JobManager> manager;
};

// --- Idle ------------------------------------------------------------------

// A manager with nothing to do keeps no thread: its dispatcher and workers end
// a little after the last job, and the next job starts them again.
TEST(JobManagerIdleTest, NoThreadsWhileIdleAndJobsStillRunAfterwards)
{
    auto journal = std::make_shared<Journal>();
    // The name passed here is what the thread count below searches for, so it must differ from
    // that of other managers in the process.
    JobManager manager(std::make_unique<ScriptedCreator>(), QStringLiteral("idlecheck"));
    const auto job = [&](const QString& name) {
        return JobDescription(QStringLiteral("ScriptedJob"),
                              {{"name", name}, {"journal", JobParameter::wrap(journal)}});
    };
    EXPECT_EQ(threadsNamed(QStringLiteral("idlecheck")), 0) << "nothing before the first job";
    // The second round proves that threads which ended can be started again.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // Zero is the id for a job that was not accepted.
        for (int i = 0; i < 3; ++i)
            ASSERT_NE(manager.schedule(job(QStringLiteral("r%1-%2").arg(round).arg(i))), 0u);
        ASSERT_TRUE(manager.waitForAll(10s));
        EXPECT_EQ(journal->matching(QStringLiteral("r%1-.* run 1").arg(round)).size(), 3);
        // Workers and dispatcher each have their own idle time. The sum covers the case where one
        // starts to count only after the other has ended, and the limit below allows three times
        // that plus five seconds for a slow machine.
        const int expiry = Dispatch::IdleThreadExpiryMs + int(JobScheduler::IdleDispatcherExit.count());
        EXPECT_TRUE(
            waitFor([] { return threadsNamed(QStringLiteral("idlecheck")) == 0; }, Ms(3 * expiry + 5000)))
            << threadsNamed(QStringLiteral("idlecheck")) << " thread(s) left";
    }
}

// --- Order -----------------------------------------------------------------

TEST_F(JobQueueTest, HigherPriorityStartsFirstAndEqualPrioritiesKeepSchedulingOrder)
{
    // All seven jobs must be waiting before the first one starts. Without this "a" would begin as
    // soon as it was scheduled, ahead of "f".
    manager->suspend();
    const std::pair<const char*, int> jobs[] = {
        {"a", JobPriority::Normal}, {"b", JobPriority::High},   {"c", JobPriority::VeryLow},
        {"d", JobPriority::High},   {"e", JobPriority::Normal}, {"f", JobPriority::VeryHigh},
        {"g", JobPriority::Low},
    };
    for (const auto& [name, priority] : jobs)
        ASSERT_NE(manager->schedule(describe(name).setPriority(priority)), 0u);
    manager->resume();

    ASSERT_TRUE(manager->waitForAll(5s));
    // The default queue runs one job at a time, so the run lines show the order of choice. "b"
    // comes before "d" and "a" before "e" because equal priorities keep the order of scheduling.
    EXPECT_EQ(journal->runs(),
              QStringList({"f run 1", "b run 1", "d run 1", "a run 1", "e run 1", "g run 1", "c run 1"}));
}

TEST_F(JobQueueTest, StartDelayCountsFromCreationAndHoldsBackOnlyTheDelayedJob)
{
    // Made long ago with a longer delay: due now. Made now with a shorter delay:
    // due later, though scheduled first and of higher priority.
    const auto aged = describe("aged").setDelay(300ms);
    // After this pause "aged" is 400 ms old and its 300 ms are over, while "fresh", made now, is
    // due only in 200 ms.
    pause(400ms);
    const auto fresh = describe("fresh").setDelay(200ms).setPriority(JobPriority::VeryHigh);
    // Scheduled first and with the highest priority, so only the delay can put it behind "aged".
    manager->schedule(fresh);
    manager->schedule(aged);

    ASSERT_TRUE(manager->waitForAll(5s));
    EXPECT_EQ(journal->runs(), QStringList({"aged run 1", "fresh run 1"}));
    // Measured from the creation of the description and not from the call to schedule().
    EXPECT_GE(journal->timeOf("fresh run 1") - fresh.createdAt(), 200ms);
    EXPECT_GE(journal->timeOf("aged run 1") - aged.createdAt(), 300ms);
}

// --- Named queues ------------------------------------------------------------

class JobQueueConcurrencyTest : public JobQueueTest,
                                public ::testing::WithParamInterface<std::pair<QString, int>>
{
};

// Runs five held jobs in one queue and checks, after each one finishes, that the queue fills up to
// its limit and no further.
TEST_P(JobQueueConcurrencyTest, NamedQueueRunsItsNumberOfJobsAtATime)
{
    const auto& [queueName, concurrency] = GetParam();
    const QStringList names{"j1", "j2", "j3", "j4", "j5"};
    for (const auto& name : names)
        manager->schedule(describe(name, held.script()).setQueueName(queueName));

    for (int finished = 0; finished < names.size();) {
        // Near the end fewer jobs are left than the queue could run. With a limit of 2 the
        // expected counts are 2, 2, 2, 2 and 1.
        const int expected = std::min(concurrency, int(names.size()) - finished);
        ASSERT_TRUE(waitFor([&] { return held.count() == expected; }));
        pause(50ms); // a further start would show now
        ASSERT_EQ(held.count(), expected);
        // The earliest scheduled of the running jobs ends first.
        for (const auto& name : names) {
            // finish() gives false for a job that is not held at the moment, so the loop passes
            // over finished and waiting ones.
            if (held.finish(name))
                break;
        }
        ++finished;
    }
    ASSERT_TRUE(manager->waitForAll(5s));
    // Runs that start together write their lines in either order.
    QStringList runs = journal->runs();
    runs.sort();
    EXPECT_EQ(runs, QStringList({"j1 run 1", "j2 run 1", "j3 run 1", "j4 run 1", "j5 run 1"}));
}

// The last entry stands for a queue with a name of its own and no special limit: it runs one job
// at a time, like GLOBAL.
INSTANTIATE_TEST_SUITE_P(Queues, JobQueueConcurrencyTest,
                         ::testing::Values(std::pair<QString, int>{"GLOBAL", 1},
                                           std::pair<QString, int>{"MULTIPLE", 2},
                                           std::pair<QString, int>{"s3upload_shot.png", 1}));

// Also shows that a job without a queue name lands in GLOBAL, and that the limit belongs to the
// queue and not to the job type.
TEST_F(JobQueueTest, QueuesRunSideBySideAndTheDefaultQueueIsGlobal)
{
    manager->suspend();
    manager->schedule(describe("plain", held.script()));
    manager->schedule(describe("items", held.script()).setQueueName("items"));
    manager->schedule(describe("second item", held.script(), {}, "OtherJob").setQueueName("items"));
    // Read while suspended, so all three jobs are still there to be listed, with the types of a
    // queue in scheduling order.
    EXPECT_EQ(
        manager->jobTypesByQueue(),
        (QMap<QString, QStringList>{{"GLOBAL", {"ScriptedJob"}}, {"items", {"ScriptedJob", "OtherJob"}}}));
    manager->resume();

    ASSERT_TRUE(waitFor([&] { return held.holds("plain") && held.holds("items"); }));
    // It shares the queue with "items", whose run is still held, so it may not start even though
    // it has another type.
    EXPECT_FALSE(held.holds("second item"));
}

// --- Runs, results and retries --------------------------------------------------

struct RetryCase
{
    // Used as the test's name, so only letters, digits and underscores are allowed.
    const char* label;
    // Counts the retries after the first run: a limit of 2 allows three runs.
    int retryLimit;
    // The number of runs that fail, counted from the first. A value above the limit means the job
    // can't succeed.
    int failingRuns;
    bool declineRetry;
    // The complete journal in order, so an extra retry question or run fails the case as well.
    QStringList expected;
};

class JobQueueRetryTest : public JobQueueTest, public ::testing::WithParamInterface<RetryCase>
{
};

TEST_P(JobQueueRetryTest, RetriesWithinTheLimitAndRemovesWithTheFinalResult)
{
    const auto& c = GetParam();
    // Answers the retry question with a refusal, which ends the job even though its limit would
    // allow more runs.
    const RetryScript decline = [](const JobError&) { return RetryAnswer::cancel(); };
    manager->schedule(describe("j", failingRuns(c.failingRuns), c.declineRetry ? decline : RetryScript())
                          .setRetryLimit(c.retryLimit));
    // The removal line is waited for first, because it is the last one the comparison below needs.
    ASSERT_TRUE(removed("j"));
    ASSERT_TRUE(manager->waitForAll(5s));
    EXPECT_EQ(journal->lines(), c.expected);
}

// The number after "retry" or "Test" is the error's code, which here equals the failed run. With
// limit 2, runs 1 and 2 are each followed by a question, and run 3 ends the job with "Test 3".
INSTANTIATE_TEST_SUITE_P(
    Cases, JobQueueRetryTest,
    ::testing::Values(RetryCase{"SucceedsFirstTime", 3, 0, false, {"j run 1", "j removed ok"}},
                      RetryCase{"SucceedsOnThirdRun",
                                3,
                                2,
                                false,
                                {"j run 1", "j retry 1", "j run 2", "j retry 2", "j run 3", "j removed ok"}},
                      // The limit used up: removed with the last run's error, without another question.
                      RetryCase{
                          "LimitUsedUp",
                          2,
                          9,
                          false,
                          {"j run 1", "j retry 1", "j run 2", "j retry 2", "j run 3", "j removed Test 3"}},
                      RetryCase{"NoRetryLimit", 0, 1, false, {"j run 1", "j removed Test 1"}},
                      // The removal error wraps the error of the run the job gave up after.
                      RetryCase{"RetryDeclined",
                                5,
                                9,
                                true,
                                {"j run 1", "j retry 1", "j removed Kivra.JobQueue 2 after Test 1"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(JobErrorTest, OnlyACancellationByTheManagerSaysCanceled)
{
    // The REST client tells a cancelled request by the word "canceled" in the
    // error's description; a declined retry is a failure of the request itself.
    const JobError refused("Kivra.APIError.unauthorized", 2, "refused");
    const JobError declined = JobError::retryDeclined(refused);
    EXPECT_TRUE(JobError::canceled().description().contains("canceled"));
    EXPECT_FALSE(declined.description().contains("canceled"));
    // Stops here on null, because the next line dereferences the cause.
    ASSERT_NE(declined.cause(), nullptr);
    EXPECT_EQ(declined.cause()->domain(), refused.domain());
    // A declined retry is an error of the queue that keeps the request's own error as its cause,
    // so a caller can still find out why the request failed.
    EXPECT_TRUE(declined.isQueueError(JobError::RetryDeclined));
    EXPECT_FALSE(refused.isQueueError(JobError::RetryDeclined));
}

class JobQueueBackOffTest : public JobQueueTest,
                            public ::testing::WithParamInterface<std::pair<RetryAnswer, std::vector<Ms>>>
{
};

// Only lower bounds are checked, since a busy machine may start a run late but the queue must not
// start it early.
TEST_P(JobQueueBackOffTest, WaitsTheAnsweredDelayBetweenRuns)
{
    const auto& [answer, gaps] = GetParam();
    // The job always fails, and its limit equals the number of gaps: three gaps need four runs, so
    // each gap has a run on both sides.
    manager->schedule(describe("j", failingRuns(9), [answer](const JobError&) {
                          return answer;
                      }).setRetryLimit(int(gaps.size())));
    ASSERT_TRUE(removed("j"));
    for (size_t i = 0; i < gaps.size(); ++i) {
        // Runs are counted from 1 and gaps from 0, so gap 0 lies between run 1 and run 2.
        const auto before = journal->timeOf("j run " + QString::number(i + 1));
        const auto after = journal->timeOf("j run " + QString::number(i + 2));
        EXPECT_GE(after - before, gaps[i]) << "before run " << i + 2;
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, JobQueueBackOffTest,
                         ::testing::Values(std::pair{RetryAnswer::exponential(40ms),
                                                     std::vector<Ms>{40ms, 80ms, 160ms}},
                                           std::pair{RetryAnswer::after(60ms), std::vector<Ms>{60ms, 60ms}}));

TEST(RetryAnswerTest, ExponentialDelayDoublesAndStopsGrowingAtAnHour)
{
    const auto answer = RetryAnswer::exponential(1s);
    // The argument is the number of retries already made: 0 gives the base delay and 3 gives 1 s
    // doubled three times, 8 s.
    EXPECT_EQ(answer.delayBeforeRetry(0), 1s);
    EXPECT_EQ(answer.delayBeforeRetry(1), 2s);
    EXPECT_EQ(answer.delayBeforeRetry(3), 8s);
    // Doubling a thousand times would overflow any duration, so the limit has to take effect
    // before the result is computed in full.
    EXPECT_EQ(answer.delayBeforeRetry(1000), std::chrono::hours(1));
    EXPECT_EQ(RetryAnswer::after(1s).delayBeforeRetry(5), 1s);
}

// A run counts as over when its result is reported, not when its function returns.
TEST_F(JobQueueTest, RunReportedLaterFromAnotherThreadHoldsItsQueueUntilThen)
{
    manager->schedule(describe("first", held.script()));
    manager->schedule(describe("second"));
    ASSERT_TRUE(waitFor([&] { return held.holds("first"); }));
    // Time in which "second" would start if the return of the held run had already released the
    // queue.
    pause(100ms);
    EXPECT_EQ(journal->lines(), QStringList({"first run 1"}));

    std::thread reporter([&] { held.finish("first"); });
    reporter.join();
    ASSERT_TRUE(manager->waitForAll(5s));
    EXPECT_EQ(journal->lines(),
              QStringList({"first run 1", "first removed ok", "second run 1", "second removed ok"}));
}

// A callback accepts one result. If its last copy goes away without one, the job fails, so a
// forgetful job can't block its queue for good.
TEST_F(JobQueueTest, OnlyTheFirstReportCountsAndADroppedCallbackFailsTheRun)
{
    manager->schedule(describe("twice", [](const QString&, int, const JobCallback& callback, const Job&) {
        // Reports success and then failure within the same run. The job must be removed once, as
        // successful.
        callback.succeed();
        callback.fail(JobError("Test", 1, "late"));
    }));
    manager->schedule(
        describe("dropped", [](const QString&, int, const JobCallback&, const Job&) {}).setQueueName("q"));
    ASSERT_TRUE(manager->waitForAll(5s));
    EXPECT_EQ(journal->count("twice removed ok"), 1);
    EXPECT_EQ(journal->matching("twice removed").size(), 1);
    // Code 3 is the queue's own error for a run that dropped its callback, which the script above
    // does by returning without using or copying it.
    EXPECT_EQ(journal->matching("dropped"),
              QStringList({"dropped run 1", "dropped removed Kivra.JobQueue 3"}));
}

TEST_F(JobQueueTest, CallsOfOneJobNeverOverlapEvenWhenTheRunReportsBeforeReturning)
{
    // Each run reports failure at once and then keeps its thread a while; the
    // retry question and the removal must wait for the run to return.
    const RunScript run = [](const QString&, int, const JobCallback& callback, const Job&) {
        // Reporting before returning opens the window under test: the manager already has a result
        // while the job's function is still active.
        callback.fail(JobError("Test", 1, "failed"));
        QThread::msleep(30);
    };
    // Each job has a queue of its own, so the three run side by side and put more strain on the
    // timing.
    for (const auto& name : {"a", "b", "c"})
        manager->schedule(describe(name, run).setRetryLimit(2).setQueueName(name));
    ASSERT_TRUE(manager->waitForAll(5s));
    // Both questions read "retry 1" because the script fails with code 1 in each run; the number
    // is the error's code and not a count.
    EXPECT_EQ(journal->matching("a "),
              QStringList({"a run 1", "a retry 1", "a run 2", "a retry 1", "a run 3", "a removed Test 1"}));
    // TearDown checks that no call overlapped another and none ran on the main thread.
}

// --- Cancellation --------------------------------------------------------------

TEST_F(JobQueueTest, CancellingAWaitingJobRemovesItWithoutARun)
{
    manager->schedule(describe("running", held.script()));
    // Shares the default queue with the held job, so it can't start before it is cancelled.
    const quint64 waiting = manager->schedule(describe("waiting"));
    ASSERT_TRUE(waitFor([&] { return held.holds("running"); }));

    EXPECT_TRUE(manager->cancel(waiting));
    // The second call finds nothing left to cancel, so callers may cancel an id more than once.
    EXPECT_FALSE(manager->cancel(waiting));
    ASSERT_TRUE(removed("waiting"));
    held.finish("running");
    ASSERT_TRUE(manager->waitForAll(5s));
    EXPECT_EQ(journal->matching("waiting"), QStringList({"waiting removed Kivra.JobQueue 1"}));
}

// Cancelling ends the job for its owner at once, but the queue stays occupied until the run
// reports, so two runs can't be active together in a serial queue.
TEST_F(JobQueueTest, CancellingARunningJobRemovesItAtOnceButItsQueueWaitsForTheRun)
{
    std::atomic_bool sawCancel = false;
    const quint64 id = manager->schedule(
        describe("running", [&](const QString& name, int run, const JobCallback& cb, const Job& job) {
            // Stores the callback for later and goes on: the function returns on cancellation,
            // while the result stays open until finish() below.
            held.script()(name, run, cb, job);
            const auto deadline = Clock::now() + 5s;
            // The deadline lets the run end even if the cancellation never shows, so the test
            // fails instead of hanging.
            while (!job.isCancelled() && Clock::now() < deadline)
                QThread::msleep(1);
            sawCancel = job.isCancelled();
        }));
    manager->schedule(describe("next"));
    ASSERT_TRUE(waitFor([&] { return held.holds("running"); }));

    manager->cancel(id);
    ASSERT_TRUE(removed("running"));
    // Can be read now because the removal is called only after the run function has returned, and
    // the flag is set before that.
    EXPECT_TRUE(sawCancel);
    // Time for "next" to start wrongly. It must not, since the cancelled run has not reported yet.
    pause(100ms);
    EXPECT_TRUE(journal->matching("next").isEmpty());

    held.finish("running"); // the late result is ignored
    ASSERT_TRUE(manager->waitForAll(5s));
    EXPECT_EQ(journal->lines(), QStringList({"running run 1", "running removed Kivra.JobQueue 1",
                                             "next run 1", "next removed ok"}));
}

TEST_F(JobQueueTest, CancellingDuringTheRetryWaitEndsTheJobAtOnce)
{
    const quint64 id = manager->schedule(describe("j", failingRuns(9), [](const JobError&) {
                                             // Much longer than the two seconds allowed below, so
                                             // the test passes only if cancelling cuts the wait
                                             // short.
                                             return RetryAnswer::after(10s);
                                         }).setRetryLimit(5));
    // The retry question is the sign that the first run is over and the job is about to wait, or
    // already waiting.
    ASSERT_TRUE(waitFor([&] { return journal->count("j retry 1") == 1; }));
    const auto cancelledAt = Clock::now();
    EXPECT_TRUE(manager->cancel(id));
    ASSERT_TRUE(manager->waitForAll(2s));
    EXPECT_LT(since(cancelledAt), 2s);
    EXPECT_EQ(journal->lines(), QStringList({"j run 1", "j retry 1", "j removed Kivra.JobQueue 1"}));
}

TEST_F(JobQueueTest, CancelTagEndsEveryTaggedJobWaitingOrRunningAndNoOther)
{
    manager->schedule(describe("uuid running", held.script()).addTag("items").addTag("uuid-1"));
    manager->schedule(describe("uuid waiting").addTag("items").addTag("uuid-1"));
    manager->schedule(describe("other uuid").addTag("items").addTag("uuid-2"));
    manager->schedule(describe("untagged").setQueueName("other"));
    ASSERT_TRUE(waitFor([&] { return held.holds("uuid running"); }));

    // Counts the running and the waiting job. "other uuid" shares the "items" tag with them but
    // not this one.
    EXPECT_EQ(manager->cancelTag("uuid-1"), 2);
    // The cancelled run still holds the default queue, so "other uuid" could not start without
    // this report.
    held.finish("uuid running");
    ASSERT_TRUE(manager->waitForAll(5s));
    EXPECT_EQ(journal->matching("uuid waiting"), QStringList({"uuid waiting removed Kivra.JobQueue 1"}));
    EXPECT_EQ(journal->count("uuid running removed Kivra.JobQueue 1"), 1);
    EXPECT_EQ(journal->count("other uuid removed ok"), 1);
    EXPECT_EQ(journal->count("untagged removed ok"), 1);
    // Cancelled jobs no longer count under their tag.
    EXPECT_EQ(manager->cancelTag("uuid-1"), 0);
}

// The manager stays suspended to the end, which shows that jobs can be removed without resuming.
TEST_F(JobQueueTest, CancelAllEndsEveryJob)
{
    manager->suspend();
    for (const auto& name : {"a", "b", "c"})
        manager->schedule(describe(name).setQueueName(name));
    EXPECT_EQ(manager->cancelAll(), 3);
    ASSERT_TRUE(manager->waitForAll(5s));
    // All three jobs have one-letter names, which is what the dot in the pattern stands for.
    EXPECT_EQ(journal->matching(". removed Kivra.JobQueue 1").size(), 3);
    EXPECT_TRUE(journal->runs().isEmpty());
}

// --- Suspension ------------------------------------------------------------------

TEST_F(JobQueueTest, SuspendedManagerLetsRunsFinishButStartsNothingUntilResumed)
{
    manager->schedule(describe("running", held.script()).setQueueName("a"));
    ASSERT_TRUE(waitFor([&] { return held.holds("running"); }));
    manager->suspend();
    EXPECT_TRUE(manager->isSuspended());
    // Queue "b" is free, so only the suspension can hold this job back. The next job also has to
    // wait for the running one in "a".
    manager->schedule(describe("new").setQueueName("b"));
    manager->schedule(describe("behind").setQueueName("a"));
    held.finish("running");
    ASSERT_TRUE(removed("running"));
    // Longer than a start would need, so the missing lines mean that neither job was started.
    pause(150ms);
    EXPECT_EQ(journal->lines(), QStringList({"running run 1", "running removed ok"}));

    manager->resume();
    EXPECT_FALSE(manager->isSuspended());
    ASSERT_TRUE(manager->waitForAll(5s));
    EXPECT_EQ(journal->count("new removed ok"), 1);
    EXPECT_EQ(journal->count("behind removed ok"), 1);
}

// The peer answers again: jobs waiting out a long retry delay run at once; a
// job not in its retry wait is left as it is.
TEST_F(JobQueueTest, RetryingWaitingJobsNowEndsTheirDelayOnly)
{
    // One failure followed by a 60 s wait: the job can finish within the test only if the delay is
    // cut short.
    manager->schedule(describe("a", failingRuns(1), [](const JobError&) {
                          return RetryAnswer::after(60s);
                      }).setRetryLimit(3));
    // Runs throughout the test and must not be counted: the call below has to give 1 and not 2.
    manager->schedule(describe("b", held.script()).setQueueName("other"));
    ASSERT_TRUE(waitFor([&] { return journal->count("a retry 1") == 1 && held.holds("b"); }));
    // The job's retry question is journalled before the scheduler files the
    // job among the waiting ones, so the first call may find none yet; a call
    // that finds none changes nothing.
    ASSERT_TRUE(waitFor([&] { return manager->retryWaitingNow() == 1; }));
    const auto movedAt = Clock::now();
    ASSERT_TRUE(removed("a"));
    EXPECT_LT(since(movedAt), 5s);
    // Exactly one further run: ending the delay must not start the job twice.
    EXPECT_EQ(journal->count("a run 2"), 1);
    EXPECT_EQ(manager->retryWaitingNow(), 0); // nothing waits now
    held.finish("b");
    ASSERT_TRUE(removed("b"));
}

TEST_F(JobQueueTest, RetryWaitsWhileTheManagerIsSuspended)
{
    manager->schedule(describe("j", held.script()).setRetryLimit(1));
    ASSERT_TRUE(waitFor([&] { return held.holds("j"); }));
    manager->suspend();
    // The failure arrives while the manager is suspended. The retry question is still asked, as
    // the running job is allowed to finish, but the second run has to wait.
    held.finish("j", JobResult::failure(JobError("Test", 1, "failed")));
    ASSERT_TRUE(waitFor([&] { return journal->count("j retry 1") == 1; }));
    pause(150ms);
    EXPECT_EQ(journal->count("j run 2"), 0);

    manager->resume();
    // The same script also holds the second run, so this waits for run 2 and the next line lets it
    // succeed.
    ASSERT_TRUE(waitFor([&] { return held.holds("j"); }));
    held.finish("j");
    ASSERT_TRUE(removed("j"));
    EXPECT_EQ(journal->lines(), QStringList({"j run 1", "j retry 1", "j run 2", "j removed ok"}));
}

// --- Waiting and shutdown ------------------------------------------------------------

TEST_F(JobQueueTest, WaitForAllGivesUpAtItsTimeLimit)
{
    // Held, so the manager can't become idle before the 100 ms are over.
    manager->schedule(describe("held", held.script()));
    ASSERT_TRUE(waitFor([&] { return held.holds("held"); }));
    const auto start = Clock::now();
    EXPECT_FALSE(manager->waitForAll(100ms));
    EXPECT_LT(since(start), 2s);
    held.finish("held");
    // Giving up leaves the job untouched: once it is reported, a second wait succeeds.
    EXPECT_TRUE(manager->waitForAll(5s));
    EXPECT_EQ(manager->jobCount(), 0);
}

// A job that waits for all others must not count itself, or it would wait for its own end until
// the time limit.
TEST_F(JobQueueTest, WaitingFromInsideAJobDoesNotWaitForThatJob)
{
    std::atomic_bool waited = false;
    // Has a queue of its own so that it can run beside "waiter". In the shared default queue the
    // two would run one after the other and there would be nothing to wait for.
    manager->schedule(describe("other", [](const QString&, int, const JobCallback& callback, const Job&) {
                          QThread::msleep(50);
                          callback.succeed();
                      }).setQueueName("other"));
    manager->schedule(describe("waiter", [&](const QString&, int, const JobCallback& callback, const Job&) {
        // Gives false after 3 s if the calling job is counted, since "other" needs only about 50
        // ms.
        waited = manager->waitForAll(3s);
        callback.succeed();
    }));
    ASSERT_TRUE(manager->waitForAll(5s));
    EXPECT_TRUE(waited);
    EXPECT_LT(journal->timeOf("other removed ok"), journal->timeOf("waiter removed ok"));
}

TEST_F(JobQueueTest, DestroyingTheManagerCancelsWaitingJobsAndLetsTheRunningOneFinish)
{
    manager->schedule(describe("running", [](const QString&, int, const JobCallback& callback, const Job&) {
        // The function returns at once and a separate thread reports after 150 ms. The copied
        // callback keeps the run open until then.
        std::thread([callback] {
            QThread::msleep(150);
            callback.succeed();
        }).detach();
    }));
    manager->schedule(describe("waiting"));
    manager->schedule(describe("later").setDelay(10s).setQueueName("other"));
    ASSERT_TRUE(waitFor([&] { return journal->count("running run 1") == 1; }));

    // Blocks until the late report has come, which fits well within the 5 s set in SetUp.
    manager.reset();
    // The first line is "running run 1". The other three have to be the removals, so "waiting" was
    // not started when the queue became free.
    EXPECT_EQ(journal->lines().mid(1).size(), 3);
    EXPECT_EQ(journal->count("running removed ok"), 1);
    EXPECT_EQ(journal->count("waiting removed Kivra.JobQueue 1"), 1);
    EXPECT_EQ(journal->count("later removed Kivra.JobQueue 1"), 1);
}

TEST_F(JobQueueTest, DestroyingTheManagerIsBoundedWhenARunNeverEnds)
{
    // Shared with the run, which may still use it after the manager has given up on it.
    auto release = std::make_shared<QSemaphore>();
    manager->setShutdownTimeout(200ms);
    manager->schedule(
        describe("stuck", [release](const QString&, int, const JobCallback& callback, const Job&) {
            // Holds the thread inside the run function, where the manager can't interrupt it. The
            // 10 s limit ends the run even if the test stops before the release.
            release->tryAcquire(1, 10000);
            callback.succeed();
        }));
    // The opposite kind of unfinished run: its function has returned, but nobody reports a result.
    manager->schedule(describe("forgotten", held.script()).setQueueName("other"));
    ASSERT_TRUE(waitFor([&] { return journal->count("stuck run 1") == 1 && held.holds("forgotten"); }));

    const auto start = Clock::now();
    manager.reset();
    EXPECT_LT(since(start), 5s);
    // A run without a report doesn't cost the job its removal: at shutdown it is removed as
    // cancelled.
    EXPECT_EQ(journal->count("forgotten removed Kivra.JobQueue 1"), 1);

    release->release(); // the stuck run returns into a manager that is gone
    held.finishAll();
    // Gives the released run time to return before the test ends.
    QThread::msleep(50);
}

// --- Building jobs ---------------------------------------------------------------------

TEST_F(JobQueueTest, UnknownTypeSchedulesNothing)
{
    // Type names are matched with regard to case: "ScriptedJob" is known but "scriptedjob" is not,
    // so the id is 0.
    EXPECT_EQ(manager->schedule(describe("x", {}, {}, "scriptedjob")), 0u);
    EXPECT_EQ(manager->jobCount(), 0);
}

// A wrapped callback can be read back only as the exact type it was wrapped as. A wrong type or a
// missing key gives an empty optional.
TEST(JobParameterTest, CarriesCallbacksAndRefusesOtherTypes)
{
    using Completion = std::function<int(int)>;
    const QVariantMap params{{"completion", JobParameter::wrap(Completion([](int x) { return x + 1; }))},
                             {"text", QString("not a callback")}};
    const auto completion = JobParameter::read<Completion>(params, "completion");
    ASSERT_TRUE(completion.has_value());
    EXPECT_EQ((*completion)(41), 42);
    EXPECT_FALSE(JobParameter::read<Completion>(params, "text").has_value());
    EXPECT_FALSE(JobParameter::read<Completion>(params, "missing").has_value());
    EXPECT_FALSE(JobParameter::read<std::function<void()>>(params, "completion").has_value());
}

// --- Many threads at once ------------------------------------------------------------

TEST_F(JobQueueTest, ConcurrentSchedulingReportingAndCancellingEndsEveryJobOnceAndKeepsQueuesSerial)
{
    constexpr int kThreads = 4;
    constexpr int kJobsPerThread = 40;
    std::map<QString, std::atomic_int> running;
    std::atomic_bool serialBroken = false;
    // All keys are entered before the threads start. Later code uses at(), which doesn't change
    // the map, so only the atomic counters are shared between threads.
    for (const auto& queue : {"q0", "q1", "q2", "MULTIPLE"})
        running[queue] = 0;

    // Each run reports from a thread of its own; a third of the jobs fail their
    // first run and are retried once.
    const auto makeRun = [&](const QString& queue) -> RunScript {
        return [&running, &serialBroken, queue](const QString& name, int run, const JobCallback& callback,
                                                const Job&) {
            // Counts this run in and compares the new total with the queue's limit, so even a
            // short overlap is noticed.
            if (++running.at(queue) > JobQueue::concurrencyFor(queue))
                serialBroken = true;
            std::thread([&running, queue, name, run, callback] {
                QThread::usleep(200);
                // Counted out before the report, because the queue may start its next job as soon
                // as the result is in, and that job would then see a total that is too high.
                --running.at(queue);
                // Only the first run can fail, so one retry is enough for each job that is not
                // cancelled to succeed.
                if (run == 1 && qHash(name) % 3 == 0)
                    callback.fail(JobError("Test", 1, "failed"));
                else
                    callback.succeed();
            }).detach();
        };
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Seeded with the thread's number, so each test run makes the same choices and only
            // the timing differs.
            std::mt19937 random(t);
            const QStringList queues{"q0", "q1", "q2", "MULTIPLE"};
            for (int i = 0; i < kJobsPerThread; ++i) {
                const QString queue = queues[int(random() % 4)];
                const QString name = QString("t%1-%2").arg(t).arg(i);
                // Priorities range from -8 to 8. Every fifth job is "doomed", which makes 8 of the
                // 40 in each thread.
                manager->schedule(describe(name, makeRun(queue))
                                      .setQueueName(queue)
                                      .setPriority(int(random() % 17) - 8)
                                      .setRetryLimit(1)
                                      .addTag(i % 5 == 0 ? "doomed" : "kept"));
                // Happens after jobs 9, 19, 29 and 39. The tag is shared, so a thread also cancels
                // doomed jobs that the other threads have scheduled.
                if (i % 10 == 9)
                    manager->cancelTag("doomed");
            }
        });
    }
    // Joined before the wait, or waitForAll could find the manager idle while jobs are still being
    // added.
    for (auto& thread : threads)
        thread.join();

    ASSERT_TRUE(manager->waitForAll(20s));
    EXPECT_FALSE(serialBroken);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kJobsPerThread; ++i) {
            const QString name = QString("t%1-%2").arg(t).arg(i);
            // One removal line for each job, whether it succeeded, was retried or was cancelled.
            // The space after the name keeps "t1-1" from matching "t1-10".
            EXPECT_EQ(journal->matching(name + " removed").size(), 1) << name.toStdString();
        }
    }
}
