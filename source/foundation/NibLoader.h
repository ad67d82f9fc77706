#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

// Interface files become factories: a class that other code loads by name
// registers a function that builds its object tree, and loadNibTopLevelObject
// answers the built object when it is of the asked type. Nothing registered
// under the name, a factory that builds nothing, or an object of another type:
// null (what the factory built is then deleted).
//
// Main thread.
class NibLoader
{
public:
    using Factory = std::function<QObject*(QObject* owner)>;

    static void registerNib(const QString& name, Factory factory);
    static void unregisterNib(const QString& name);
    // What the factory built, owned by the caller; null as said above.
    static QObject* load(const QString& name, QObject* owner);
};

// Loads the interface file named after the type's own name, by convention.
template <typename T> T* loadNibTopLevelObject(const QString& name, QObject* owner = nullptr)
{
    QObject* built = NibLoader::load(name, owner);
    T* object = qobject_cast<T*>(built);
    if (!object)
        delete built;
    return object;
}
