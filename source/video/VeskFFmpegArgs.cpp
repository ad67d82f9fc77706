/*
 * Builds an ffmpeg argument list in call order and guards against a second log level.
 */
#include "video/VeskFFmpegArgs.h"

#include <cstdio>

// With -y ffmpeg overwrites an existing output without asking, so a background run does not wait
// for an answer.
VeskFFmpegArgs::VeskFFmpegArgs() : m_arr{QStringLiteral("-hide_banner"), QStringLiteral("-y")} {}

void VeskFFmpegArgs::setLogLevel(const QString& level)
{
    if (isAlreadySet(QStringLiteral("-loglevel")))
        return;
    m_arr << QStringLiteral("-loglevel") << level;
}

bool VeskFFmpegArgs::isAlreadySet(const QString& text) const
{
    if (!m_arr.contains(text))
        return false;
    const QByteArray line = text.toUtf8() + " already set.\n";
    std::fputs(line.constData(), stdout);
    std::fflush(stdout);
    return true;
}

QString VeskFFmpegArgs::description() const
{
    return m_arr.join(QLatin1Char(' '));
}
