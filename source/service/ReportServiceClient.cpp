/*
 * Turns tracked events and errors into JSON bodies and posts them to the report service.
 * trackEvent() and trackError() each build a map, with the properties passed through
 * SecretRedactor and the user id taken from userId(), and hand it to post(), which makes the HTTP
 * request and logs a failure. The one piece of shared state is the user id, guarded by m_mutex
 * because one thread may set it while another sends a report. Nothing is queued or sent again
 * here.
 */
#include "service/ReportServiceClient.h"

#include "foundation/VeskConstants.h"
#include "platform/Log.h"
#include "service/AnalyticsSettings.h"
#include "service/SecretRedactor.h"
#include "service/URLSession.h"
#include "service/VeskAccountController.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
constexpr int kEventTimeoutMs = 30000;
// Error reports carry the newest log files.
constexpr int kErrorTimeoutMs = 120000;

// Empty when the controller holds no account; a report is then still sent, with an empty "userId".
QString currentAccountId()
{
    const auto account = VeskAccountController::sharedController().account();
    return account ? account->uid() : QString();
}
} // namespace

void ReportServiceClient::setUserId(const QString& userId)
{
    const QMutexLocker lock(&m_mutex);
    m_userId = userId;
}

QString ReportServiceClient::userId() const
{
    {
        // The lock covers only the member and is released before the account controller is asked,
        // so that controller's code does not run under m_mutex.
        const QMutexLocker lock(&m_mutex);
        if (!m_userId.isEmpty())
            return m_userId;
    }
    return currentAccountId();
}

ReportServiceClient& ReportServiceClient::shared()
{
    static ReportServiceClient client;
    return client;
}

void ReportServiceClient::trackEvent(const QString& name, const QMap<QString, QString>& properties)
{
    // redacted() walks maps of variants, so the texts are copied into a QVariantMap first; a
    // QMap<QString, QString> wrapped in a variant would come back unchanged.
    QVariantMap texts;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        texts.insert(it.key(), it.value());
    post(QStringLiteral("events"),
         {{QStringLiteral("name"), name},
          {QStringLiteral("properties"), SecretRedactor::redacted(texts)},
          {QStringLiteral("userId"), userId()},
          {QStringLiteral("appVersion"), VeskConstants::applicationVersionString()}},
         kEventTimeoutMs);
}

void ReportServiceClient::trackError(const AnalyticsReporter::ErrorReport& error,
                                     const QVariantMap& properties, const QList<Attachment>& attachments)
{
    QVariantList files;
    for (const auto& attachment : attachments)
        files.append(QVariantMap{{QStringLiteral("name"), attachment.name},
                                 {QStringLiteral("content_type"), attachment.contentType},
                                 {QStringLiteral("text"), attachment.text}});
    post(QStringLiteral("errors"),
         {{QStringLiteral("error"), QVariantMap{{QStringLiteral("domain"), error.domain},
                                                {QStringLiteral("code"), error.code},
                                                {QStringLiteral("message"), error.message}}},
          {QStringLiteral("properties"), SecretRedactor::redacted(properties)},
          {QStringLiteral("attachments"), files},
          {QStringLiteral("userId"), userId()},
          {QStringLiteral("appVersion"), VeskConstants::applicationVersionString()}},
         kErrorTimeoutMs);
}

void ReportServiceClient::post(const QString& path, const QVariantMap& body, int timeoutMs)
{
    const QUrl base = AnalyticsSettings::reportBaseAddress();
    if (!base.isValid()) {
        Log::warning(QStringLiteral("[reports] No usable report service address; the %1 report is dropped.")
                         .arg(path));
        return;
    }
    HttpRequest request;
    // The relative path replaces whatever follows the last slash of the base: "events" on a base
    // path "/api/" gives "/api/events", but on "/api" it gives "/events".
    request.url = base.resolved(QUrl(path));
    request.method = QStringLiteral("POST");
    request.timeoutMs = timeoutMs;
    request.setHeader("Content-Type", "application/json");
    request.setHeader("X-App-Secret", AnalyticsSettings::reportAppSecret().toUtf8());
    request.body = QJsonDocument(QJsonObject::fromVariantMap(body)).toJson(QJsonDocument::Compact);
    // The path is captured by value because the answer can arrive after post() has returned. A
    // transport error is looked at first; without one, status 204 passes silently and 404 is
    // logged as refused.
    URLSession::shared().dataTask(request, [path](QByteArray, std::optional<HttpResponse> response,
                                                  std::optional<PlatformError> error) {
        if (error)
            Log::info(QStringLiteral("[reports] Sending the %1 report failed: %2")
                          .arg(path, error->debugDescription()));
        else if (response && (response->statusCode < 200 || response->statusCode >= 300))
            Log::info(QStringLiteral("[reports] The report service refused the %1 report with status %2.")
                          .arg(path)
                          .arg(response->statusCode));
    });
}
