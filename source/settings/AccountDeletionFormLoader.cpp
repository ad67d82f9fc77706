/*
 * Finds a library at run time, resolves one function from it and calls that function to show the
 * form. The outcome of the first attempt is kept in one process-wide state, so later calls reuse
 * the function or return null at once.
 */
#include "settings/AccountDeletionFormLoader.h"

#include "foundation/ui/windows/WebEngineModules.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace {
using PresentForm = QWidget* (*)(const QUrl*, const QString*, QWidget*);

struct LoaderState
{
    PresentForm present = nullptr;
    QString error;
    // Set before the first attempt, so a failed load is not repeated for the rest of the process.
    bool tried = false;
};

LoaderState& state()
{
    static LoaderState s;
    return s;
}

PresentForm load()
{
    LoaderState& s = state();
    if (s.present || s.tried)
        return s.present;
    s.tried = true;
    WebEngineModules::ensureShareContext(QStringLiteral("[prefs]"));
    QStringList problems;
    for (const QString& path : AccountDeletionFormLoader::searchPaths()) {
        QLibrary library(path);
        if (!library.load()) {
            problems << library.errorString();
            continue;
        }
        // The pointer outlives the QLibrary object, whose destructor does not unload the module.
        // The cast checks nothing, so the exported function must keep exactly the signature of
        // PresentForm.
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
    return WebEngineModules::searchPaths(QLatin1String(ModuleName));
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
