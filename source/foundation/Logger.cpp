/*
 * Turns a QVariant into one log line and watches string values for the encoder failure text.
 * common() logs first and then, on a match, posts the cancellation before it reports the error, so
 * the message precedes both effects in the log. An observer of that notification must not log the
 * same text through common(), or the call would repeat itself without end.
 */
#include "foundation/Logger.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/KivraNotificationNames.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include <QDebug>

namespace {
// Values whose text conversion would lose or mangle their content: collections
// and raw bytes are better told by their debug description.
bool prefersDebugDescription(const QMetaType& type)
{
    switch (type.id()) {
    case QMetaType::QByteArray:
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return true;
    default:
        return false;
    }
}
} // namespace

QString Logger::encoderFailureText()
{
    return QStringLiteral("encoding failed with kVT");
}

QString Logger::encoderFailureErrorDomain()
{
    return QStringLiteral("Kivra.Logger.failedWithkVT");
}

QString Logger::description(const QVariant& value)
{
    if (!value.isValid())
        return QStringLiteral("(null)");
    QMetaType type = value.metaType(); // debugStream() is not const in Qt 6.4
    if (type.id() == QMetaType::QString)
        return value.toString();
    // The number 42 gives "42" here, while a string list skips this step and goes to its debug
    // form.
    if (!prefersDebugDescription(type) && value.canConvert<QString>()) {
        QVariant converted = value;
        // canConvert() judges only the types; converting this particular value can still fail, and
        // then the debug form below is tried.
        if (converted.convert(QMetaType::fromType<QString>()))
            return converted.toString();
    }
    if (type.hasRegisteredDebugStreamOperator()) {
        QString text;
        {
            // The stream hands its text over when it goes away.
            QDebug stream(&text);
            stream.nospace();
            type.debugStream(stream, value.constData());
        }
        return text;
    }
    return QStringLiteral("<%1>").arg(QString::fromLatin1(type.name()));
}

void Logger::common(const QVariant& value)
{
    Log::info(description(value));

    if (value.metaType().id() != QMetaType::QString || !value.toString().contains(encoderFailureText()))
        return;
    NotificationCenter::defaultCenter().post(KivraNotificationNames::UploadCancelledFromLogger);
    // Code 1 goes with the domain above; the report is sent for each matching message, with no
    // check for repeats.
    AnalyticsReporter::shared().trackError(AnalyticsReporter::ErrorReport{encoderFailureErrorDomain(), 1, {}},
                                           {});
}
