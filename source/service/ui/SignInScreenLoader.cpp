#include "SignInScreenLoader.h"

#include "Log.h"
#include "SignInScreenFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QPluginLoader>

// Exported by Qt Gui: what QGuiApplication does at start when
// Qt::AA_ShareOpenGLContexts is set. The web engine draws through that
// context, and setting the attribute would make it at every start.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {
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

// The context the web engine shares its textures through, made once and
// owned by the application object, before the module (and so the engine)
// loads.
void ensureShareContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto* context = new QOpenGLContext(qApp);
    if (!context->create())
        Log::warning(QStringLiteral("[login] no OpenGL context for the web engine; it draws without one"));
    qt_gl_set_global_share_context(context);
}
} // namespace

QStringList SignInScreenLoader::searchPaths()
{
    const QString fileName = QStringLiteral("%1.so").arg(QLatin1String(ModuleName));
    const QDir here(QCoreApplication::applicationDirPath());
    return {here.filePath(fileName), QDir::cleanPath(here.filePath(QStringLiteral("../lib/kivra/") + fileName))};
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
        ensureShareContext();
        auto* loader = new QPluginLoader(path, qApp);
        // Every symbol now, so a module that does not fit this executable
        // fails here instead of at its first call.
        loader->setLoadHints(QLibrary::ResolveAllSymbolsHint);
        auto* factory = qobject_cast<SignInScreenFactory*>(loader->instance());
        if (!factory) {
            problems << QStringLiteral("%1: %2").arg(path, loader->errorString());
            delete loader;
            continue;
        }
        factory->prepareWebEngine();
        s.loader = loader;
        s.factory = factory;
        s.error.clear();
        Log::info(QStringLiteral("[login] sign-in module loaded from %1").arg(path));
        return factory;
    }
    s.error = problems.join(QStringLiteral("; "));
    Log::error(QStringLiteral("[login] the sign-in module could not be loaded: %1").arg(s.error));
    return nullptr;
}

bool SignInScreenLoader::isLoaded()
{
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
