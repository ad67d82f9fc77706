// The module that shows a web form in a modal window. Loaded on first use by
// AccountDeletionFormLoader, so Qt WebEngine stays out of the process until a
// form is asked for. It uses nothing of the application but Qt.
#include "foundation/ui/web/KivraWebViewController.h"

#include <QDialog>
#include <QUrl>
#include <QVBoxLayout>

extern "C" Q_DECL_EXPORT QWidget* kivra_present_web_form(const QUrl* address, const QString* title,
                                                         QWidget* parent)
{
    auto* window = new QDialog(parent ? parent->window() : nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("accountDeletionForm"));
    window->setWindowTitle(*title);
    window->setModal(true);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* controller = new KivraWebViewController(window);
    controller->setUrl(*address);
    layout->addWidget(controller);
    window->resize(KivraWebViewController::DefaultSize);
    window->open();
    return window;
}
