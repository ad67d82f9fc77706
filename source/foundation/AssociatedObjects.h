#pragma once

#include <QVariant>

class QObject;

// Values attached to an object from outside its class, each under a key that
// counts by its identity (its address), not its contents: two keys holding the
// same text are different keys. A value lives until it is replaced, set to an
// invalid QVariant, or the object is destroyed.
//
// Safe from any thread.
class AssociatedObjects
{
public:
    static void setAssociatedObject(QObject* object, const void* key, const QVariant& value);
    // An invalid QVariant when nothing is stored.
    static QVariant associatedObjectForKey(const QObject* object, const void* key);
};
