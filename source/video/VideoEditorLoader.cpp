/*
 * Fetches the video editor factory on first need and keeps it in one process-wide state shared by
 * these static methods. Creating an editor asks factory(), which returns the stored pointer at
 * once, whether a load or setFactory() put it there, and otherwise loads the module. A failed load
 * leaves the pointer null, so the next request tries again.
 */
#include "video/VideoEditorLoader.h"

#include "platform/Log.h"
#include "platform/ModulePaths.h"
#include "video/VideoEditorFactory.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {
struct LoaderState
{
    VideoEditorFactory* factory = nullptr;
    QString error;
};

// Built on first use, so it does not depend on the order in which static objects are initialised.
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
    // The loader is kept for the life of the process: the editors' code is in it.
    const auto loaded = ModulePaths::load(
        QLatin1String(ModuleName), qApp,
        [](QObject* instance) {
            // The cast goes by the interface id, so an instance built with another id gets the
            // error text; a match gives empty text.
            return qobject_cast<VideoEditorFactory*>(instance)
                       ? QString()
                       : QStringLiteral("the module holds no video editor");
        },
        &s.error);
    if (loaded) {
        s.factory = qobject_cast<VideoEditorFactory*>(loaded->instance);
        Log::info(QStringLiteral("[video editor] video editor module loaded from %1 in %2 ms")
                      .arg(loaded->path)
                      .arg(clock.elapsed()));
        return s.factory;
    }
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
    // Passing null makes the next factory() call load the module again.
    LoaderState& s = state();
    s.factory = factory;
    s.error.clear();
}

VideoEditor* VideoEditorLoader::createVideoEditor(const VSKDropRef& drop, QWidget* parent)
{
    VideoEditorFactory* editors = factory();
    return editors ? editors->createVideoEditor(drop, parent) : nullptr;
}
