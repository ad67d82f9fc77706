#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

// Shows a web form (the account-deletion form) in a modal window through the
// module "kivra_webform.so", loaded on first use: until then the process holds
// no part of Qt WebEngine. Main thread only.
class AccountDeletionFormLoader
{
public:
    static constexpr const char* ModuleName = "kivra_webform";

    // Beside the executable, then "../lib/kivra" from it.
    static QStringList searchPaths();
    static bool isLoaded();
    // Why the module could not be loaded; empty when it was.
    static QString errorString();

    // The modal window showing the address (owned by the parent's window, gone
    // when closed); null when the module cannot be loaded (logged).
    static QWidget* presentForm(const QUrl& address, const QString& title, QWidget* parent);
};
