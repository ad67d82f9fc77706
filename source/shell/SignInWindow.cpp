#include "SignInWindow.h"

#include "ButtonHoverFader.h"
#include "SignInScreenLoader.h"
#include "VeskViewController.h"

#include <QLabel>
#include <QVBoxLayout>

SignInWindow::SignInWindow(QWidget* parent) : VeskPopoverWindow(parent)
{
    // From the first window on, every push button of the application fades on hover.
    ButtonHoverFader::install();
    setWindowTitle(QStringLiteral("Sign in to Kivra"));
    setObjectName(QStringLiteral("KivraSignInWindow"));
    resize(420, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_screen = SignInScreenLoader::createSignInScreen(this);
    if (m_screen) {
        // The screen's controller knows the window that shows it. (This also
        // keeps the controllers' base in the executable, where the module
        // finds it.)
        if (auto* controller = qobject_cast<VeskViewController*>(m_screen))
            controller->setWindowController(this);
        layout->addWidget(m_screen);
        return;
    }
    auto* unavailable =
        new QLabel(tr("Sign-in is unavailable: a part of Kivra is missing. Please reinstall Kivra."), this);
    unavailable->setWordWrap(true);
    unavailable->setAlignment(Qt::AlignCenter);
    unavailable->setMargin(24);
    layout->addWidget(unavailable);
}

SignInWindow::~SignInWindow() = default;
