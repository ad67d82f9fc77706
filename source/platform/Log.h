#pragma once

#include <QString>

#include <memory>

namespace spdlog {
class logger;
namespace sinks {
class sink;
}
} // namespace spdlog

// The application's levelled log. Messages begin with a bracketed area tag such as
// "[api] " or "[path] ". Until a file sink is added, errors go to the console and
// the system log only; the file sink (added by the shell at launch) takes every
// level.
class Log
{
public:
    enum class Level
    {
        Info,
        Warning,
        Error
    };

    static void info(const QString& message);
    static void warning(const QString& message);
    static void error(const QString& message);
    static void write(Level level, const QString& message);

    // Adds a sink that takes every level.
    static void addSink(std::shared_ptr<spdlog::sinks::sink> sink);
    static void removeSink(const std::shared_ptr<spdlog::sinks::sink>& sink);
    static void flush();

    // Error lines also go to the console and the system log (on by default).
    static void setConsoleAndSystemLogEnabled(bool enabled);

    static std::shared_ptr<spdlog::logger> logger();
};
