#pragma once

// Scaffolding for the job queue tests: a job whose behaviour comes in through
// its parameters, a journal of what jobs did, and runs parked for the test to
// finish from its own thread.

#include "platform/Dispatch.h"
#include "platform/Job.h"
#include "platform/JobCreator.h"
#include "platform/JobParameter.h"

#include <QCoreApplication>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace JobTesting {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

inline Ms since(Clock::time_point start)
{
    return std::chrono::duration_cast<Ms>(Clock::now() - start);
}

// Waits, with the main thread's events flowing, until `condition` holds.
inline bool waitFor(const std::function<bool()>& condition, Ms timeout = 5s)
{
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return true;
}

// Lets time pass with the main thread's events flowing.
inline void pause(Ms duration)
{
    waitFor([] { return false; }, duration);
}

// What the jobs did, in order, with the time of each line.
class Journal
{
public:
    void add(const QString& line)
    {
        QMutexLocker lock(&m_mutex);
        m_lines.push_back({line, Clock::now()});
    }
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        QStringList texts;
        for (const auto& line : m_lines)
            texts.append(line.text);
        return texts;
    }
    // Lines that start with `prefix`, in order.
    QStringList matching(const QString& prefix) const
    {
        return lines().filter(QRegularExpression('^' + prefix));
    }
    int count(const QString& line) const { return int(lines().count(line)); }
    // The "<name> run <n>" lines, in order.
    QStringList runs() const { return lines().filter(QRegularExpression(" run \\d+$")); }
    Clock::time_point timeOf(const QString& line) const
    {
        QMutexLocker lock(&m_mutex);
        for (const auto& entry : m_lines) {
            if (entry.text == line)
                return entry.at;
        }
        return Clock::time_point::max();
    }

private:
    struct Line
    {
        QString text;
        Clock::time_point at;
    };
    mutable QMutex m_mutex;
    std::vector<Line> m_lines;
};

using RunScript =
    std::function<void(const QString& name, int run, const JobCallback& callback, const Job& job)>;
using RetryScript = std::function<RetryAnswer(const JobError& error)>;

// A job whose run and retry answer come in through its parameters. It writes
// "<name> run <n>", "<name> retry <code>" and "<name> removed ok|<domain> <code>"
// (followed by " after <domain> <code>" of a wrapped cause) to the journal, and "<name> overlap" or "<name>
// on main thread" when the manager breaks its promises about its calls.
class ScriptedJob : public Job
{
public:
    explicit ScriptedJob(const QVariantMap& params)
        : m_name(params.value("name").toString()),
          m_journal(*JobParameter::read<std::shared_ptr<Journal>>(params, "journal")),
          m_run(JobParameter::read<RunScript>(params, "run").value_or(RunScript())),
          m_retry(JobParameter::read<RetryScript>(params, "retry").value_or(RetryScript()))
    {
    }

    void onRun(JobCallback callback) override
    {
        const Call call(*this);
        m_journal->add(m_name + " run " + QString::number(++m_runs));
        if (m_run)
            m_run(m_name, m_runs, callback, *this);
        else
            callback.succeed();
    }
    RetryAnswer onRetry(const JobError& error) override
    {
        const Call call(*this);
        m_journal->add(m_name + " retry " + QString::number(error.code()));
        return m_retry ? m_retry(error) : RetryAnswer::after(0ms);
    }
    void onRemove(const JobResult& result) override
    {
        const Call call(*this);
        const auto text = [](const JobError& error) {
            return error.domain() + ' ' + QString::number(error.code());
        };
        const JobError error = result.error();
        m_journal->add(m_name + " removed " + (result.isSuccess() ? QStringLiteral("ok") : text(error)) +
                       (error.cause() ? " after " + text(*error.cause()) : QString()));
    }

private:
    class Call
    {
    public:
        explicit Call(ScriptedJob& job) : m_job(job)
        {
            if (m_job.m_inCall.fetch_add(1) > 0)
                m_job.m_journal->add(m_job.m_name + " overlap");
            if (Dispatch::isMainThread())
                m_job.m_journal->add(m_job.m_name + " on main thread");
        }
        ~Call() { m_job.m_inCall.fetch_sub(1); }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        ScriptedJob& m_job;
    };

    const QString m_name;
    const std::shared_ptr<Journal> m_journal;
    const RunScript m_run;
    const RetryScript m_retry;
    int m_runs = 0;
    std::atomic_int m_inCall{0};
};

class ScriptedCreator : public JobCreator
{
public:
    std::unique_ptr<Job> create(const QString& type, const QVariantMap& params) override
    {
        if (type != "ScriptedJob" && type != "OtherJob")
            return nullptr;
        return std::make_unique<ScriptedJob>(params);
    }
};

// Runs that wait for the test: each run parks its callback here under the job's
// name, and the test reports for it later, from its own thread.
class HeldRuns
{
public:
    RunScript script()
    {
        return [this](const QString& name, int, const JobCallback& callback, const Job&) {
            QMutexLocker lock(&m_mutex);
            m_held.emplace(name, callback);
        };
    }
    int count() const
    {
        QMutexLocker lock(&m_mutex);
        return int(m_held.size());
    }
    bool holds(const QString& name) const
    {
        QMutexLocker lock(&m_mutex);
        return m_held.count(name) > 0;
    }
    // Reports for the run held under `name`; false when none is held.
    bool finish(const QString& name, const JobResult& result = JobResult::success())
    {
        std::optional<JobCallback> callback;
        {
            QMutexLocker lock(&m_mutex);
            const auto found = m_held.find(name);
            if (found == m_held.end())
                return false;
            callback = found->second;
            m_held.erase(found);
        }
        callback->done(result);
        return true;
    }
    void finishAll()
    {
        QStringList names;
        {
            QMutexLocker lock(&m_mutex);
            for (const auto& [name, callback] : m_held)
                names.append(name);
        }
        for (const auto& name : names)
            finish(name);
    }

private:
    mutable QMutex m_mutex;
    std::multimap<QString, JobCallback> m_held;
};

inline RunScript failingRuns(int failures)
{
    return [failures](const QString&, int run, const JobCallback& callback, const Job&) {
        if (run <= failures)
            callback.fail(JobError("Test", run, "run failed"));
        else
            callback.succeed();
    };
}
} // namespace JobTesting
