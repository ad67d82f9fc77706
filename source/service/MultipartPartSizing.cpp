/*
 * Derives part size, part count and address count from one rounded-up division, so the three
 * agree.
 */
#include "service/MultipartPartSizing.h"

#include <cmath>

namespace {
qint64 ceilingOfQuotient(qint64 size, qint64 divisor)
{
    return qint64(std::ceil(double(size) / double(divisor)));
}
} // namespace

qint64 MultipartPartSizing::partSize(qint64 size)
{
    // At 5242880001 bytes, 5 MiB parts would number 1001, so the size becomes 5242881 and the
    // count 1000.
    if (ceilingOfQuotient(size, StandardPartSize) > MostStandardParts)
        return ceilingOfQuotient(size, MostStandardParts);
    return StandardPartSize;
}

qint64 MultipartPartSizing::partCount(qint64 size)
{
    return ceilingOfQuotient(size, partSize(size));
}

qint64 MultipartPartSizing::requestedAddressCount(qint64 size)
{
    const qint64 parts = partCount(size);
    if (parts < 2)
        return parts;
    return std::max(parts, LeastRequestedAddresses);
}
