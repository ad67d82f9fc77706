#include "AccountDeletionFormLoader.h"

#include "Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QOpenGLContext>

Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {
using PresentForm = QWidget* (*)(const QUrl*, const QString*, QWidget*);

struct LoaderState
{
    PresentForm present = nullptr;
    QString error;
    bool tried = false;
};

LoaderState& state()
{
    static LoaderState s;
    return s;
}

// The web engine draws through a context shared by the application; made once,
// before the engine loads (the sign-in module may have made it already).
void ensureShareContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto* context = new QOpenGLContext(qApp);
    if (!context->create())
        Log::warning(QStringLiteral("[prefs] no OpenGL context for the web engine; it draws without one"));
    qt_gl_set_global_share_context(context);
}

PresentForm load()
{
    LoaderState& s = state();
    if (s.present || s.tried)
        return s.present;
    s.tried = true;
    ensureShareContext();
    QStringList problems;
    for (const QString& path : AccountDeletionFormLoader::searchPaths()) {
        QLibrary library(path);
        if (!library.load()) {
            problems << library.errorString();
            continue;
        }
        s.present = reinterpret_cast<PresentForm>(library.resolve("kivra_present_web_form"));
        if (s.present)
            break;
        problems << library.errorString();
    }
    if (!s.present) {
        s.error = problems.join(QStringLiteral("; "));
        Log::error(QStringLiteral("[prefs] the web form module could not be loaded: %1").arg(s.error));
    }
    return s.present;
}
} // namespace

QStringList AccountDeletionFormLoader::searchPaths()
{
    const QString fileName = QStringLiteral("%1.so").arg(QLatin1String(ModuleName));
    const QDir here(QCoreApplication::applicationDirPath());
    return {here.filePath(fileName),
            QDir::cleanPath(here.filePath(QStringLiteral("../lib/kivra/") + fileName))};
}

bool AccountDeletionFormLoader::isLoaded()
{
    return state().present != nullptr;
}

QString AccountDeletionFormLoader::errorString()
{
    return state().error;
}

QWidget* AccountDeletionFormLoader::presentForm(const QUrl& address, const QString& title, QWidget* parent)
{
    const PresentForm present = load();
    return present ? present(&address, &title, parent) : nullptr;
}
