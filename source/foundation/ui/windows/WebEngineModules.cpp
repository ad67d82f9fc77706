/*
 * Forwards module lookup to ModulePaths and sets up the global OpenGL share context on demand.
 */
#include "foundation/ui/windows/WebEngineModules.h"

#include "platform/Log.h"
#include "platform/ModulePaths.h"

#include <QCoreApplication>
#include <QOpenGLContext>

// Exported by Qt Gui: what QGuiApplication does at start when
// Qt::AA_ShareOpenGLContexts is set.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

QStringList WebEngineModules::searchPaths(const QString& moduleName)
{
    return ModulePaths::searchPaths(moduleName);
}

void WebEngineModules::ensureShareContext(const QString& logTag)
{
    // A context set earlier, by this method or by Qt at start, is kept.
    if (QOpenGLContext::globalShareContext())
        return;
    auto* context = new QOpenGLContext(qApp);
    if (!context->create())
        Log::warning(logTag + QStringLiteral(" no OpenGL context for the web engine; it draws without one"));
    // Set even when create() failed, so later calls return early and the warning is not repeated.
    qt_gl_set_global_share_context(context);
}
