/*
 * Loads the sign-in plugin on the first request and passes requests for screens and panels on to
 * its factory. The outcome is kept in one state object for the life of the process, so a failure
 * is remembered just like a success and the search runs once.
 */
#include "service/ui/SignInScreenLoader.h"

#include "foundation/ui/windows/WebEngineModules.h"
#include "platform/Log.h"
#include "service/ui/SignInScreenFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace {
// tried tells "not asked yet" from "asked and failed", which a null factory alone cannot.
struct LoaderState
{
    QPluginLoader* loader = nullptr;
    SignInScreenFactory* factory = nullptr;
    QString error;
    bool tried = false;
};

LoaderState& state()
{
    static LoaderState s;
    return s;
}

} // namespace

QStringList SignInScreenLoader::searchPaths()
{
    return WebEngineModules::searchPaths(QLatin1String(ModuleName));
}

SignInScreenFactory* SignInScreenLoader::factory()
{
    LoaderState& s = state();
    if (s.factory || s.tried)
        return s.factory;
    s.tried = true;
    QStringList problems;
    for (const QString& path : searchPaths()) {
        if (!QFileInfo::exists(path)) {
            problems << QStringLiteral("%1: not found").arg(path);
            continue;
        }
        // Comes before instance(), the call that really loads the library.
        WebEngineModules::ensureShareContext(QStringLiteral("[login]"));
        auto* loader = new QPluginLoader(path, qApp);
        // Every symbol now, so a module that does not fit this executable
        // fails here instead of at its first call.
        loader->setLoadHints(QLibrary::ResolveAllSymbolsHint);
        // Null both when the library fails to load and when its root object does not offer this
        // interface.
        auto* factory = qobject_cast<SignInScreenFactory*>(loader->instance());
        if (!factory) {
            problems << QStringLiteral("%1: %2").arg(path, loader->errorString());
            delete loader;
            continue;
        }
        // Runs before the factory is stored or returned, so no caller can create a web view ahead
        // of it.
        factory->prepareWebEngine();
        s.loader = loader;
        s.factory = factory;
        s.error.clear();
        Log::info(QStringLiteral("[login] sign-in module loaded from %1").arg(path));
        return factory;
    }
    // Holds one reason for each path tried, such as "a.so: not found; b.so: not found".
    s.error = problems.join(QStringLiteral("; "));
    Log::error(QStringLiteral("[login] the sign-in module could not be loaded: %1").arg(s.error));
    return nullptr;
}

bool SignInScreenLoader::isLoaded()
{
    // Only looks at the state; asking does not load the module.
    return state().factory != nullptr;
}

QString SignInScreenLoader::errorString()
{
    return state().error;
}

QWidget* SignInScreenLoader::createSignInScreen(QWidget* parent)
{
    SignInScreenFactory* screens = factory();
    return screens ? screens->createSignInScreen(parent) : nullptr;
}

WebPanelScreen* SignInScreenLoader::createWebPanel(const WebPanelScreen::Actions& actions, QWidget* parent)
{
    SignInScreenFactory* screens = factory();
    return screens ? screens->createWebPanel(actions, parent) : nullptr;
}
