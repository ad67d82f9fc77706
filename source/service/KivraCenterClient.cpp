/*
 * Passes errors and the system profile on to the reporting clients, provided there is a valid
 * account. Error reports also need the network, whose state startMonitoring reads once and then
 * follows through a signal. The profile comes from a replaceable callback, shared between threads
 * under sourceLock. logVSKError sends through the installed AnalyticsReporter, logSystemProfile
 * through ReportServiceClient.
 */
#include "service/KivraCenterClient.h"

#include "foundation/URLs.h"
#include "platform/Log.h"
#include "platform/NetworkReachability.h"
#include "service/ReportServiceClient.h"
#include "service/VSKError.h"
#include "service/VeskAccountController.h"
#include "service/VeskSegmentClient.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QUrl>

namespace {
QMutex sourceLock;
} // namespace

KivraCenterClient& KivraCenterClient::sharedClient()
{
    // The static's initializer runs once even when several threads arrive together. The client is
    // never deleted, so the reachability handler's captured pointer stays valid.
    static KivraCenterClient* const client = [] {
        auto* made = new KivraCenterClient;
        made->startMonitoring();
        return made;
    }();
    return *client;
}

void KivraCenterClient::startMonitoring()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Moves the work to the application's thread and returns at once, so sharedClient may hand out
    // the client before the network state is known.
    if (QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app, [this] { startMonitoring(); }, Qt::QueuedConnection);
        return;
    }
    // The atomic exchange lets only the first call through, so the signal is not connected twice.
    // It comes after the early returns, so a call that stops there leaves the flag unset.
    if (m_monitoring.exchange(true))
        return;
    NetworkReachability* network = NetworkReachability::shared();
    if (!network) {
        // With no monitor to ask, the network is taken as present; otherwise logVSKError could
        // hold back its reports.
        m_isReachable = true;
        return;
    }
    m_isReachable = network->isReachable();
    QObject::connect(network, &NetworkReachability::reachabilityChanged, network,
                     [this](NetworkReachability::Reachability reachability) {
                         m_isReachable = NetworkReachability::reaches(reachability);
                     });
}

QVariantMap KivraCenterClient::errorProperties(const VSKError& error,
                                               const std::optional<VeskSegmentEvent>& lastEvent)
{
    QVariantMap properties;
    properties.insert(QStringLiteral("type"), error.veskErrorType());
    properties.insert(QStringLiteral("call_stack"),
                      error.errorFileAndLineNumber().join(QStringLiteral(" | ")));
    // These entries may replace "type" or "call_stack" when the names match; "message" is inserted
    // last and so keeps the error's own text.
    const QVariantMap info = error.additionalInfo();
    for (auto it = info.cbegin(); it != info.cend(); ++it) {
        // Raw bytes go as text; headers and response bodies never get here.
        const QVariant value = it.value().typeId() == QMetaType::QByteArray
                                   ? QVariant(QString::fromUtf8(it.value().toByteArray()))
                                   : it.value();
        properties.insert(it.key(), value);
    }
    if (lastEvent) {
        properties.insert(QStringLiteral("last_event_id"), lastEvent->eventId());
        QVariantMap eventProperties = lastEvent->properties();
        // The event's own property takes precedence; its campaignMedium only fills the gap.
        if (!eventProperties.contains(QStringLiteral("campaign_medium")))
            eventProperties.insert(QStringLiteral("campaign_medium"), lastEvent->campaignMedium());
        if (!eventProperties.isEmpty())
            properties.insert(QStringLiteral("last_event_properies"), eventProperties);
    }
    properties.insert(QStringLiteral("message"), error.message());
    return properties;
}

void KivraCenterClient::logVSKError(const VSKError& error)
{
    // An error that arrives while offline or without a valid account is dropped, not queued.
    if (!m_isReachable || !VeskAccountController::hasValidAccount())
        return;
    const auto analytics = VeskSegmentClient::sharedClient();
    const QVariantMap properties = errorProperties(error, analytics ? analytics->lastEvent() : std::nullopt);
    // An error that wraps no platform error is reported with its type as the domain and -1 as the
    // code.
    const PlatformError reported =
        error.error() ? *error.error() : PlatformError{error.veskErrorType(), -1, {}, {}};
    // The installed reporter is the analytics client, which attaches the
    // newest logs as "output.log".
    AnalyticsReporter::shared().trackError({reported.domain, reported.code, error.message()}, properties);
}

void KivraCenterClient::setProfileSource(ProfileSource source)
{
    QMutexLocker locker(&sourceLock);
    m_profileSource = std::move(source);
}

// Writes the two log lines even without an account. Returns nothing when there is no valid
// account, but an empty map when no source is set; in that case the event is still sent.
std::optional<QVariantMap> KivraCenterClient::logSystemProfile()
{
    Log::info(QStringLiteral("[Kivra] App folder location: %1")
                  .arg(QUrl::fromLocalFile(QCoreApplication::applicationDirPath()).toString()));
    Log::info(QStringLiteral("[Kivra] UserAgent: %1").arg(URLs::userAgent()));
    if (!VeskAccountController::hasValidAccount())
        return std::nullopt;
    ProfileSource source;
    {
        // Copies the callback under the lock and calls it after release, so a source that itself
        // calls setProfileSource does not deadlock.
        QMutexLocker locker(&sourceLock);
        source = m_profileSource;
    }
    const QVariantMap properties = source ? source() : QVariantMap();
    QMap<QString, QString> texts;
    // Only the event gets texts: a number 8 is sent as "8", while the returned map keeps the
    // original types. Values with no text form, such as maps, become empty strings.
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        texts.insert(it.key(), it.value().toString());
    ReportServiceClient::shared().trackEvent(QStringLiteral("SystemProfile"), texts);
    return properties;
}
