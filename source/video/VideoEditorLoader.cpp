#include "video/VideoEditorLoader.h"

#include "platform/Log.h"
#include "platform/ModulePaths.h"
#include "video/VideoEditorFactory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPluginLoader>

namespace {
struct LoaderState
{
    VideoEditorFactory* factory = nullptr;
    QString error;
};

LoaderState& state()
{
    static LoaderState s;
    return s;
}
} // namespace

QStringList VideoEditorLoader::searchPaths()
{
    return ModulePaths::searchPaths(QLatin1String(ModuleName));
}

VideoEditorFactory* VideoEditorLoader::factory()
{
    LoaderState& s = state();
    if (s.factory)
        return s.factory;
    QElapsedTimer clock;
    clock.start();
    QStringList problems;
    for (const QString& path : searchPaths()) {
        if (!QFileInfo::exists(path)) {
            problems << QStringLiteral("%1: not found").arg(path);
            continue;
        }
        auto* loader = new QPluginLoader(path, qApp);
        // Every symbol now, so a module that does not fit this executable
        // fails here instead of at its first call.
        loader->setLoadHints(QLibrary::ResolveAllSymbolsHint);
        auto* factory = qobject_cast<VideoEditorFactory*>(loader->instance());
        if (!factory) {
            problems << QStringLiteral("%1: %2").arg(path, loader->errorString());
            loader->unload();
            delete loader;
            continue;
        }
        // Kept for the life of the process: the editors' code is in it.
        s.factory = factory;
        s.error.clear();
        Log::info(QStringLiteral("[video editor] video editor module loaded from %1 in %2 ms")
                      .arg(path)
                      .arg(clock.elapsed()));
        return factory;
    }
    s.error = problems.join(QStringLiteral("; "));
    Log::error(QStringLiteral("[video editor] the video editor module could not be loaded: %1").arg(s.error));
    return nullptr;
}

bool VideoEditorLoader::isLoaded()
{
    return state().factory != nullptr;
}

QString VideoEditorLoader::errorString()
{
    return state().error;
}

void VideoEditorLoader::setFactory(VideoEditorFactory* factory)
{
    LoaderState& s = state();
    s.factory = factory;
    s.error.clear();
}

VideoEditor* VideoEditorLoader::createVideoEditor(const VSKDropRef& drop, QWidget* parent)
{
    VideoEditorFactory* editors = factory();
    return editors ? editors->createVideoEditor(drop, parent) : nullptr;
}
