/*
 * Keeps factories by name in one table, built on first use so that static initialisers can
 * register too.
 */
#include "foundation/NibLoader.h"

namespace {

QHash<QString, NibLoader::Factory>& factories()
{
    static QHash<QString, NibLoader::Factory> table;
    return table;
}

} // namespace

void NibLoader::registerNib(const QString& name, Factory factory)
{
    factories().insert(name, std::move(factory));
}

void NibLoader::unregisterNib(const QString& name)
{
    factories().remove(name);
}

QObject* NibLoader::load(const QString& name, QObject* owner)
{
    const auto found = factories().constFind(name);
    // Calling an empty std::function would throw, so it counts as not registered.
    if (found == factories().constEnd() || !*found)
        return nullptr;
    return (*found)(owner);
}
