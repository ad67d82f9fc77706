#pragma once

#include <QString>
#include <QStringList>

// What the modules that carry Qt WebEngine (loaded on first use, so that the
// engine stays off the start path) share: where they are looked for and the
// OpenGL context the engine draws through.
class WebEngineModules
{
public:
    // Where a module named "<name>.so" is looked for: beside the executable,
    // then in "../lib/kivra/" (an installed copy).
    static QStringList searchPaths(const QString& moduleName);
    // Makes the application's shared OpenGL context once, before the engine
    // loads (what Qt::AA_ShareOpenGLContexts would do at every start). A
    // context that cannot be made is logged under the tag, and the engine
    // draws without one.
    static void ensureShareContext(const QString& logTag);
};
