/*
 * Sends messages through one logger into a distributing sink that fans them out to the console,
 * the system log and the sinks added later. The logger itself lets info and above through, and
 * each sink's own level then decides what it shows. The shared state is built on first use, so
 * logging needs no set-up call.
 */
#include "platform/Log.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/sinks/syslog_sink.h>
#include <spdlog/spdlog.h>

#include <syslog.h>

#include <algorithm>
#include <mutex>

namespace {
std::mutex& setupLock()
{
    static std::mutex lock;
    return lock;
}

struct LogState
{
    std::shared_ptr<spdlog::logger> logger;
    std::shared_ptr<spdlog::sinks::sink> console;
    std::shared_ptr<spdlog::sinks::sink> systemLog;
    // Every sink hangs off this one; it locks its list, so sinks can come and go
    // while other threads write.
    std::shared_ptr<spdlog::sinks::dist_sink_mt> all;
};

LogState& state()
{
    // Never destroyed: threads that end after main() may still write.
    static LogState& s = *new LogState([] {
        LogState made;
        made.console = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        made.console->set_level(qEnvironmentVariableIsSet("KIVRA_CONSOLE_INFO") ? spdlog::level::info
                                                                                : spdlog::level::err);
        // The last argument turns the pattern off for this sink: the system log gets the bare
        // message.
        made.systemLog = std::make_shared<spdlog::sinks::syslog_sink_mt>("kivra", LOG_PID, LOG_USER, false);
        made.systemLog->set_level(spdlog::level::err);
        made.all = std::make_shared<spdlog::sinks::dist_sink_mt>();
        made.all->add_sink(made.console);
        made.all->add_sink(made.systemLog);
        made.logger = std::make_shared<spdlog::logger>("kivra", made.all);
        made.logger->set_level(spdlog::level::info);
        // The distributing sink passes the pattern on only to the sinks it holds now, which is why
        // addSink() sets the same one again.
        made.logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
        made.logger->flush_on(spdlog::level::err);
        return made;
    }());
    return s;
}

spdlog::level::level_enum toSpd(Log::Level level)
{
    switch (level) {
    case Log::Level::Info:
        return spdlog::level::info;
    case Log::Level::Warning:
        return spdlog::level::warn;
    case Log::Level::Error:
        return spdlog::level::err;
    }
    return spdlog::level::info;
}
} // namespace

std::shared_ptr<spdlog::logger> Log::logger()
{
    return state().logger;
}

void Log::write(Level level, const QString& message)
{
    // Must outlive the log call, which gets only a view of these bytes. Passed as a view, the
    // message is plain text, so braces in it are not read as format fields.
    const QByteArray utf8 = message.toUtf8();
    logger()->log(toSpd(level), std::string_view(utf8.constData(), size_t(utf8.size())));
}

void Log::info(const QString& message)
{
    write(Level::Info, message);
}

void Log::warning(const QString& message)
{
    write(Level::Warning, message);
}

void Log::error(const QString& message)
{
    write(Level::Error, message);
}

void Log::addSink(std::shared_ptr<spdlog::sinks::sink> sink)
{
    sink->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
    state().all->add_sink(std::move(sink));
}

void Log::removeSink(const std::shared_ptr<spdlog::sinks::sink>& sink)
{
    state().all->remove_sink(sink);
}

void Log::flush()
{
    logger()->flush();
}

void Log::setConsoleAndSystemLogEnabled(bool enabled)
{
    // Keeps two callers from interleaving and leaving the two sinks at different levels. Sinks
    // added through addSink() are not touched.
    std::lock_guard<std::mutex> lock(setupLock());
    const auto level = enabled ? spdlog::level::err : spdlog::level::off;
    state().console->set_level(level);
    state().systemLog->set_level(level);
}
