#pragma once

#include "foundation/PlatformError.h"
#include "service/HttpRequest.h"

#include <QStringList>
#include <QVariantMap>

#include <optional>

// The application's error: wraps a lower-level error with a type, the HTTP
// status, a title and message for the user, request details and where it was
// made, and reports itself to analytics unless it is a network failure, an
// upgrade request or an authentication error.
class VSKError
{
public:
    // Where an HTTP failure keeps its response: the status (integer) and body
    // (bytes) in the error's user information.
    static inline const QString FailingResponseStatusKey = QStringLiteral("VSKFailingResponseStatus");
    static inline const QString FailingResponseDataKey = QStringLiteral("VSKFailingResponseData");

    VSKError() = default;

    static VSKError initWithError(const std::optional<PlatformError>& error);
    static VSKError initWithError(const VSKError& error);
    static VSKError initWithApiError(const std::optional<PlatformError>& error);

    // Factories; those that report do so through sendError().
    static VSKError errorWithError(const std::optional<PlatformError>& error, const QString& fileNameAndLine,
                                   bool preventSend = false);
    static VSKError sendVSKError(VSKError error, const QString& fileNameAndLine);
    static VSKError annotationErrorWithError(const std::optional<PlatformError>& error,
                                             const QString& fileNameAndLine);
    static VSKError gifErrorWithError(const std::optional<PlatformError>& error,
                                      const QString& fileNameAndLine);
    static VSKError noDropErrorWithError(const std::optional<PlatformError>& error);
    static VSKError networkErrorWithError(const std::optional<PlatformError>& error,
                                          const std::optional<HttpRequest>& request,
                                          const QString& fileNameAndLine);
    static VSKError veskSerialzationErrorWithTitle(const QString& title, const QString& message,
                                                   const QString& fileNameAndLine);
    static VSKError errorWithError(const std::optional<PlatformError>& error,
                                   const std::optional<HttpRequest>& request, const QString& fileNameAndLine);

    // "%@ => %@ [Line %d]" with the source file, the function and the line.
    static QString location(const char* file, const char* function, int line);

    QString domain() const { return m_domain; }
    qint64 code() const { return m_code; }
    QVariantMap userInfo() const { return m_userInfo; }
    qint64 statusCode() const { return m_statusCode; }
    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    QString message() const { return m_message; }
    void setMessage(const QString& message) { m_message = message; }
    QVariantMap additionalInfo() const { return m_additionalInfo; }
    void setAdditionalInfo(const QVariantMap& info) { m_additionalInfo = info; }
    std::optional<PlatformError> error() const { return m_error; }
    QStringList errorFileAndLineNumber() const { return m_fileAndLine; }
    QString veskErrorType() const { return m_type; }
    void setVeskErrorType(const QString& type) { m_type = type; }
    QString codeString() const { return m_codeString; }
    void setCodeString(const QString& code) { m_codeString = code; }

    QString description() const;
    QString localizedDescription() const;
    bool isAuthenticationError() const;
    bool isNetworkFailure() const;
    bool requiresUpgrade() const;

    void setHTTPRequestInfo(const std::optional<HttpRequest>& request, bool withParams);
    void setURLParams(const QVariant& params);
    void setURLString(const QString& url);

    // Reports the error unless it is a network failure, an upgrade request or an
    // authentication error, through the diagnostics client (KivraCenterClient),
    // which drops it while offline or signed out. Answers whether it went there.
    bool sendError() const;

    PlatformError asPlatformError() const;

private:
    void deriveStatusCode();
    void deriveMessageFromBody();
    void deriveMessage();

    QString m_domain;
    qint64 m_code = 0;
    QVariantMap m_userInfo;
    qint64 m_statusCode = 0;
    QString m_title;
    QString m_message;
    QVariantMap m_additionalInfo;
    std::optional<PlatformError> m_error;
    QStringList m_fileAndLine;
    QString m_type;
    QString m_codeString;
};
