/*
 * Matches the whole text against one ASCII pattern, built once, whose last domain part has 2 to 6
 * letters.
 */
#include "foundation/VeskEmailValidation.h"

#include <QRegularExpression>

bool VeskEmailValidation::validate(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,6}")));
    return !text.isEmpty() && pattern.match(text).hasMatch();
}
