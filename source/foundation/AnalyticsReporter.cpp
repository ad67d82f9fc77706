/*
 * Keeps one process-wide analytics reporter behind a mutex, starting with one that only writes to
 * the log. Callers fetch it through shared() for each use, and install() swaps it.
 */
#include "foundation/AnalyticsReporter.h"

#include "platform/Log.h"

#include <QMutex>

#include <vector>

namespace {
class LoggingReporter final : public AnalyticsReporter
{
public:
    void trackEvent(const QString& event, const QVariantMap&, const QString&) override
    {
        Log::info(QStringLiteral("[analytics] %1 (no analytics client)").arg(event));
    }
    void trackError(const ErrorReport& error, const QVariantMap&) override
    {
        // The message and the properties stay out of the log line; only domain and code are
        // written.
        Log::info(QStringLiteral("[analytics] error %1 %2 (no analytics client)")
                      .arg(error.domain)
                      .arg(error.code));
    }
};

QMutex lock;
std::shared_ptr<AnalyticsReporter>& current()
{
    static std::shared_ptr<AnalyticsReporter> reporter = std::make_shared<LoggingReporter>();
    return reporter;
}
} // namespace

AnalyticsReporter& AnalyticsReporter::shared()
{
    // The lock covers the lookup only. Calls on the returned reporter run outside it and may
    // overlap.
    QMutexLocker locker(&lock);
    return *current();
}

void AnalyticsReporter::install(std::shared_ptr<AnalyticsReporter> reporter)
{
    QMutexLocker locker(&lock);
    // Callers may still hold a reference to the one being replaced; it is kept
    // alive until exit.
    static std::vector<std::shared_ptr<AnalyticsReporter>> retired;
    retired.push_back(current());
    current() = reporter ? std::move(reporter) : std::make_shared<LoggingReporter>();
}
