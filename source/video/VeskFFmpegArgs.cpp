#include "VeskFFmpegArgs.h"

#include <cstdio>

VeskFFmpegArgs::VeskFFmpegArgs() : m_arr{QStringLiteral("-hide_banner"), QStringLiteral("-y")} {}

void VeskFFmpegArgs::setLogLevel(const QString& level)
{
    if (m_arr.contains(QStringLiteral("-loglevel"))) {
        std::fputs("-loglevel already set.\n", stdout);
        return;
    }
    m_arr << QStringLiteral("-loglevel") << level;
}

QString VeskFFmpegArgs::description() const
{
    return QLatin1Char('[') + m_arr.join(QStringLiteral(", ")) + QLatin1Char(']');
}
