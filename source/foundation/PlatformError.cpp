/*
 * Formats an error for people and for debugging.
 */
#include "foundation/PlatformError.h"

QString PlatformError::localizedDescription() const
{
    if (!description.isEmpty())
        return description;
    // The stand-by text for an error without a description; code -1001 in domain D ends in (D
    // error -1001.).
    return QStringLiteral("The operation couldn\u2019t be completed. (%1 error %2.)").arg(domain).arg(code);
}

QString PlatformError::debugDescription() const
{
    QString text = QStringLiteral("Error Domain=%1 Code=%2").arg(domain).arg(code);
    if (!description.isEmpty())
        text += QStringLiteral(" \"%1\"").arg(description);
    return text;
}
