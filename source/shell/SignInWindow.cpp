#include "SignInWindow.h"

#include "ButtonHoverFader.h"
#include "SignInScreenLoader.h"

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
