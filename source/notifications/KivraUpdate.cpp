/*
 * Reads the security mark and a comparable build number out of an update's texts; "412b3" gives
 * 412.
 */
#include "notifications/KivraUpdate.h"

#include <limits>

bool KivraUpdate::isSecurityUpdate() const
{
    return m_title.toLower().contains(QStringLiteral("security"));
}

qint64 KivraUpdate::leadingBuildNumber() const
{
    qint64 value = 0;
    for (const QChar c : m_versionString) {
        if (!c.isDigit() || c.unicode() > '9')
            break;
        // Stops while another digit still could not overflow, keeping the number read so far.
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            return value;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}
