#include "foundation/MediaModule.h"

#include "foundation/MediaLibrary.h"
#include "platform/Log.h"
#include "platform/ModulePaths.h"

#include <QElapsedTimer>
#include <QFileInfo>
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
    const QMutexLocker locker(&s.lock);
    if (!s.installer || s.loaded)
        return true;
    QElapsedTimer clock;
    clock.start();
    QStringList problems;
    for (const QString& path : searchPaths()) {
        if (!QFileInfo::exists(path)) {
            problems << QStringLiteral("%1: not found").arg(path);
            continue;
        }
        auto* loader = new QPluginLoader(path);
        // Every symbol now, so a module that does not fit the installed media
        // libraries fails here instead of at its first call.
        loader->setLoadHints(QLibrary::ResolveAllSymbolsHint);
        auto* library = qobject_cast<MediaLibrary*>(loader->instance());
        QString problem;
        if (!library)
            problem = loader->errorString();
        else if (!s.installer(*library, &problem) && problem.isEmpty())
            problem = QStringLiteral("the module does not fit this executable");
        if (!problem.isEmpty()) {
            problems << QStringLiteral("%1: %2").arg(path, problem);
            loader->unload();
            delete loader;
            continue;
        }
        // Kept for the life of the process: the forwarders point into it.
        s.loader = loader;
        s.loaded = true;
        s.error.clear();
        Log::info(
            QStringLiteral("[media] media module loaded from %1 in %2 ms").arg(path).arg(clock.elapsed()));
        return true;
    }
    s.error = problems.join(QStringLiteral("; "));
    Log::error(QStringLiteral("[media] the media module could not be loaded: %1").arg(s.error));
    return false;
}

void MediaModule::loadInBackground(QObject* context, std::function<void(bool loaded)> done)
{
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
