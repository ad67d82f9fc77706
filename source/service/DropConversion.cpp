/*
 * Turns decoded drops into list records in their given order, passing over those that yield none.
 */
#include "service/DropConversion.h"

#include "drops/Drop.h"
#include "drops/VSKDropMapping.h"

QList<VSKDropRef> DropConversion::vskDrops(const std::vector<Drop>& drops, qsizetype limit)
{
    QList<VSKDropRef> records;
    for (const Drop& drop : drops) {
        // Counts records made, not drops visited, so skipped drops use up none of the limit; 0
        // gives an empty list.
        if (limit >= 0 && records.size() >= limit)
            break;
        if (VSKDropRef record = VSKDropMapping::vskDrop(drop))
            records.append(std::move(record));
    }
    return records;
}
