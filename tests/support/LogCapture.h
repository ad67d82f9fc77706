/*
 * Records log messages in memory so that a test can search them or wait for one. The constructor
 * adds a sink to the log and the destructor takes it out again; in between, logging threads append
 * to its list under the sink's mutex. Each query works on a copy of that list, so it needs no lock
 * while it searches.
 */
#pragma once

#include "platform/Log.h"

#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>

// Collects the log's lines (level and message) while it lives.
class LogCapture
{
public:
    struct Line
    {
        spdlog::level::level_enum level;
        QString message;
    };

    LogCapture() : m_sink(std::make_shared<Sink>()) { Log::addSink(m_sink); }
    ~LogCapture() { Log::removeSink(m_sink); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QList<Line> lines() const { return m_sink->lines(); }
    void clear() { m_sink->clear(); }

    // Messages that begin with the prefix (at the level, when one is given).
    QList<Line> startingWith(const QString& prefix) const
    {
        QList<Line> found;
        for (const Line& line : lines())
            if (line.message.startsWith(prefix))
                found.append(line);
        return found;
    }
    // The level must match exactly: a search for a warning does not find an error with the same
    // text.
    bool has(const QString& prefix, spdlog::level::level_enum level) const
    {
        for (const Line& line : startingWith(prefix))
            if (line.level == level)
                return true;
        return false;
    }
    bool anyContains(const QString& text) const
    {
        for (const Line& line : lines())
            if (line.message.contains(text))
                return true;
        return false;
    }
    // Waits (at most timeoutMs) for a line beginning with the prefix.
    bool waitFor(const QString& prefix, int timeoutMs = 5000) const
    {
        const QDeadlineTimer deadline(timeoutMs);
        // The lines are checked before the deadline, so a message already logged is found even
        // with a time limit of 0.
        while (startingWith(prefix).isEmpty()) {
            if (deadline.hasExpired())
                return false;
            // Blocks the calling thread without running its event loop, so the line has to come
            // from another thread.
            QThread::msleep(5);
        }
        return true;
    }

private:
    // base_sink takes mutex_ before it calls sink_it_() and flush_(). These two must therefore not
    // lock it again, while lines() and clear(), called from outside, must.
    class Sink final : public spdlog::sinks::base_sink<std::mutex>
    {
    public:
        QList<Line> lines()
        {
            std::lock_guard<std::mutex> locker(mutex_);
            return m_lines;
        }
        void clear()
        {
            std::lock_guard<std::mutex> locker(mutex_);
            m_lines.clear();
        }

    protected:
        void sink_it_(const spdlog::details::log_msg& message) override
        {
            // The payload is only a view of the logger's buffer, valid during this call, so its
            // text is copied. It is the bare message, without the time and level a formatter would
            // add, which is why prefix searches work.
            m_lines.append({message.level,
                            QString::fromUtf8(message.payload.data(), qsizetype(message.payload.size()))});
        }
        void flush_() override {}

    private:
        QList<Line> m_lines;
    };

    std::shared_ptr<Sink> m_sink;
};
