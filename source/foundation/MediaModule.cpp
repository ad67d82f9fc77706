/*
 * Loads the plugin that carries the media functions and hands them to the installer, with one
 * process-wide state behind a mutex. load() works on the calling thread, and loadInBackground()
 * runs the same load() on a new thread. The installer has to be set first: without one, load() and
 * isLoaded() answer true and no plugin is touched.
 */
#include "foundation/MediaModule.h"

#include "foundation/MediaLibrary.h"
#include "platform/Log.h"
#include "platform/ModulePaths.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QPluginLoader>
#include <QThread>

#include <memory>

namespace {
struct ModuleState
{
    QMutex lock;
    MediaModule::Installer installer = nullptr;
    QPluginLoader* loader = nullptr;
    bool loaded = false;
    QString error;
};

// Built on first use, so setInstaller() finds a ready mutex even when it runs before main().
ModuleState& state()
{
    static ModuleState s;
    return s;
}

} // namespace

QStringList MediaModule::searchPaths()
{
    return ModulePaths::searchPaths(QLatin1String(ModuleName));
}

void MediaModule::setInstaller(Installer installer)
{
    ModuleState& s = state();
    const QMutexLocker locker(&s.lock);
    s.installer = installer;
}

bool MediaModule::load()
{
    ModuleState& s = state();
    // Held for the whole load: a second caller waits, then finds loaded set and does not install
    // again. The mutex is not recursive, so the installer must not call back into this class.
    const QMutexLocker locker(&s.lock);
    if (!s.installer || s.loaded)
        return true;
    QElapsedTimer clock;
    clock.start();
    // No parent: this may run on a thread of its own. The loader is kept for
    // the life of the process: the forwarders point into it.
    const auto loaded = ModulePaths::load(
        QLatin1String(ModuleName), nullptr,
        [&s](QObject* instance) {
            auto* library = qobject_cast<MediaLibrary*>(instance);
            if (!library)
                return QStringLiteral("the module holds no media library");
            QString problem;
            // An empty text is what a successful check returns, so a refusal without a reason gets
            // one here.
            if (!s.installer(*library, &problem) && problem.isEmpty())
                problem = QStringLiteral("the module does not fit this executable");
            return problem;
        },
        &s.error);
    if (loaded) {
        s.loader = loaded->loader;
        s.loaded = true;
        Log::info(QStringLiteral("[media] media module loaded from %1 in %2 ms")
                      .arg(loaded->path)
                      .arg(clock.elapsed()));
        return true;
    }
    Log::error(QStringLiteral("[media] the media module could not be loaded: %1").arg(s.error));
    return false;
}

void MediaModule::loadInBackground(QObject* context, std::function<void(bool loaded)> done)
{
    // Shared by both lambdas, because the thread writes the result after this function may have
    // returned. finished is emitted after that write, so done reads the final value.
    auto loaded = std::make_shared<bool>(false);
    QThread* thread = QThread::create([loaded] { *loaded = load(); });
    thread->setObjectName(QStringLiteral("media module loader"));
    QObject::connect(thread, &QThread::finished, context,
                     [loaded, done = std::move(done)] { done(*loaded); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

bool MediaModule::isLoaded()
{
    ModuleState& s = state();
    const QMutexLocker locker(&s.lock);
    return !s.installer || s.loaded;
}

QString MediaModule::errorString()
{
    ModuleState& s = state();
    const QMutexLocker locker(&s.lock);
    return s.error;
}
