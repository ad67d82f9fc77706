#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;
class QPluginLoader;

// Where the modules the application loads on first use are looked for, and
// their loading.
class ModulePaths
{
public:
    // The places of a module named "<name>.so", in order: beside the
    // executable, then in "../lib/kivra/" (an installed copy).
    static QStringList searchPaths(const QString& moduleName);

    struct Loaded
    {
        QPluginLoader* loader = nullptr; // the caller's, for the life of the process
        QObject* instance = nullptr;     // the module's root object
        QString path;
    };
    // Loads the module from the first of its places whose root object
    // `accept` takes (it answers an empty text, else why not). Every symbol is
    // resolved at load, so a module that does not fit fails here instead of
    // at its first call. When none loads: nothing, and `error` says why for
    // each place ("<path>: not found", "<path>: <reason>", joined by "; ").
    static std::optional<Loaded> load(const QString& moduleName, QObject* parent,
                                      const std::function<QString(QObject* instance)>& accept,
                                      QString* error);
};
