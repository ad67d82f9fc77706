#include "SignInWindow.h"

#include "VeskAuthController.h"

#include <QVBoxLayout>

SignInWindow::SignInWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Kivra"));
    setObjectName(QStringLiteral("KivraSignInWindow"));
    resize(420, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_auth = new VeskAuthController(this);
    layout->addWidget(m_auth);
}

SignInWindow::~SignInWindow() = default;
