/*
 * Finds and loads plugins at run time. load() walks the list from searchPaths() in order, keeps
 * the first root object the caller accepts and gathers one reason for each place that failed.
 */
#include "platform/ModulePaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

QStringList ModulePaths::searchPaths(const QString& moduleName)
{
    const QString fileName = moduleName + QStringLiteral(".so");
    const QDir here(QCoreApplication::applicationDirPath());
    // With the executable in /opt/app/bin, the second place becomes /opt/app/lib/kivra/<name>.so
    // once cleanPath() has folded the "..".
    return {here.filePath(fileName),
            QDir::cleanPath(here.filePath(QStringLiteral("../lib/kivra/") + fileName))};
}

std::optional<ModulePaths::Loaded> ModulePaths::load(const QString& moduleName, QObject* parent,
                                                     const std::function<QString(QObject* instance)>& accept,
                                                     QString* error)
{
    QStringList problems;
    for (const QString& path : searchPaths(moduleName)) {
        if (!QFileInfo::exists(path)) {
            problems << QStringLiteral("%1: not found").arg(path);
            continue;
        }
        auto* loader = new QPluginLoader(path, parent);
        loader->setLoadHints(QLibrary::ResolveAllSymbolsHint);
        QObject* const instance = loader->instance();
        const QString problem = instance ? accept(instance) : loader->errorString();
        if (!problem.isEmpty()) {
            problems << QStringLiteral("%1: %2").arg(path, problem);
            // Unloading also destroys the root object, so accept() must not keep a pointer to an
            // instance it refuses. Deleting the loader alone would leave the library loaded.
            loader->unload();
            delete loader;
            continue;
        }
        if (error)
            error->clear();
        return Loaded{loader, instance, path};
    }
    if (error)
        *error = problems.join(QStringLiteral("; "));
    return std::nullopt;
}
