/*
 * Formats millisecond fields as minutes and seconds, and tells listeners after each refresh so
 * they can adapt to the new width.
 */
#include "video/ui/VeskTimeLabel.h"

#include <cmath>

namespace {

QString twoDigits(double value)
{
    // Written as a negation so that NaN also gives "00".
    if (!(value > 0))
        return QStringLiteral("00");
    const qint64 whole = qint64(value);
    return whole < 10 ? QStringLiteral("0%1").arg(whole) : QString::number(whole);
}

} // namespace

QString formattedTime(double seconds)
{
    const double minutes = std::trunc(seconds / 60.0);
    // For 125.9 seconds the minutes are 2 and the rest is 5, giving "02:05"; fractions are cut,
    // not rounded.
    const double rest = std::trunc(std::fmod(seconds, 60.0));
    const QString minutesText = minutes <= 0 ? QStringLiteral("0") : twoDigits(minutes);
    return minutesText + QLatin1Char(':') + twoDigits(rest);
}

VeskTimeLabel::VeskTimeLabel(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("timeLabel"));
}

void VeskTimeLabel::updateText()
{
    const double time = double(m_time) / 1000.0;
    const double duration = double(m_duration) / 1000.0;
    QString text = time > 0 ? formattedTime(time) : QStringLiteral("0:00");
    // Without a positive duration the slash is left out too.
    if (duration > 0)
        text += QLatin1Char('/') + formattedTime(duration);
    setText(text);
    emit textUpdated();
}
