#include "annotate/archive/ArchiveBudget.h"

ArchiveBudget::ArchiveBudget(qint64 values, qint64 bytes, qint64 pixels)
    : m_values(values), m_bytes(bytes), m_pixels(pixels)
{
}

bool ArchiveBudget::spendValues(qint64 count)
{
    return spend(m_values, count, "values");
}

bool ArchiveBudget::spendBytes(qint64 count)
{
    return spend(m_bytes, count, "bytes of content");
}

bool ArchiveBudget::spendPixels(qint64 count)
{
    return spend(m_pixels, count, "image pixels");
}

bool ArchiveBudget::spend(qint64& remaining, qint64 count, const char* what)
{
    if (exhausted())
        return false;
    if (count < 0 || count > remaining) {
        m_reason = QStringLiteral("more %1 than one paste may decode").arg(QLatin1String(what));
        return false;
    }
    remaining -= count;
    return true;
}
