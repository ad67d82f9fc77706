/*
 * Stores the attached values in a global two-level table, object address first and key address
 * second, guarded by one mutex. The first value set on an object also hooks its destruction, which
 * removes its entry.
 */
#include "foundation/AssociatedObjects.h"

#include <QHash>
#include <QMutex>
#include <QObject>

namespace {

QMutex s_lock;
QHash<const QObject*, QHash<const void*, QVariant>> s_table;

} // namespace

void AssociatedObjects::setAssociatedObject(QObject* object, const void* key, const QVariant& value)
{
    if (!object)
        return;
    const QMutexLocker locker(&s_lock);
    auto found = s_table.find(object);
    if (!value.isValid()) {
        if (found != s_table.end()) {
            found->remove(key);
            // Drops the object's entry with its last value, so emptied objects do not stay in the
            // table.
            if (found->isEmpty())
                s_table.erase(found);
        }
        return;
    }
    if (found == s_table.end()) {
        found = s_table.insert(object, {});
        // The entry goes with its object; direct, so no other object can take
        // its address first.
        QObject::connect(
            object, &QObject::destroyed, object,
            [object] {
                const QMutexLocker locker(&s_lock);
                s_table.remove(object);
            },
            Qt::DirectConnection);
    }
    found->insert(key, value);
}

QVariant AssociatedObjects::associatedObjectForKey(const QObject* object, const void* key)
{
    const QMutexLocker locker(&s_lock);
    // A missing object yields an empty inner table, so both kinds of miss end in an invalid
    // QVariant.
    return s_table.value(object).value(key);
}
