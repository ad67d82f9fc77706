/*
 * Checks the whole text on each edit and answers Acceptable or Invalid, without Intermediate.
 */
#include "foundation/ui/controls/VeskIntegerValueFormatter.h"

#include <QApplication>
#include <QRegularExpression>

VeskIntegerValueFormatter::VeskIntegerValueFormatter(QObject* parent)
    : QValidator(parent), m_beep([] { QApplication::beep(); })
{
}

bool VeskIntegerValueFormatter::isPartialStringValid(const QString& partial) const
{
    if (partial.isEmpty())
        return true;
    // Anchored at both ends and needing a digit: " -7 " passes, while "-" alone or "1 2" is
    // refused.
    static const QRegularExpression integer(
        QRegularExpression::anchoredPattern(QStringLiteral("\\s*[+-]?[0-9]+\\s*")));
    if (integer.match(partial).hasMatch())
        return true;
    // An empty function set through setBeep() makes refusals silent.
    if (m_beep)
        m_beep();
    return false;
}

QValidator::State VeskIntegerValueFormatter::validate(QString& input, int& position) const
{
    (void)position;
    return isPartialStringValid(input) ? Acceptable : Invalid;
}
