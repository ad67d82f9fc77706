/*
 * Shows a frameless hint window centred on the pointer's screen and routes its keys. A subclass
 * sets the window up once with prepareWindow(), and each showing goes through
 * presentWindowWithDelegate(), which stores the delegate before the window appears. Return and
 * Enter end in acceptFromKeyboard(), while Escape just closes.
 */
#include "capture/OnboardingWizard.h"

#include "capture/OnboardingWizardDelegate.h"
#include "platform/desktop/CaptureExclusion.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

OnboardingWizard::OnboardingWizard(QWidget* parent) : QWidget(parent, Qt::Window) {}

void OnboardingWizard::prepareWindow()
{
    // Stays at the level of the selection overlays and is not hidden when
    // another application becomes active.
    setWindowFlags(Qt::Window | Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing only hides the window, so its owner can present the same object again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(false);
    CaptureExclusion::setExcluded(this);
}

void OnboardingWizard::presentWindowWithDelegate(OnboardingWizardDelegate* delegate)
{
    setDelegate(delegate);
    // The size is settled first, because the centring below uses the frame's size.
    adjustSize();
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        setGeometry(frame);
    }
    show();
    raise();
    activateWindow();
}

OnboardingWizardDelegate* OnboardingWizard::delegate() const
{
    // Once a QObject delegate is destroyed, m_delegate dangles, so null is answered. A plain
    // delegate is not tracked and must outlive its use here.
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

void OnboardingWizard::setDelegate(OnboardingWizardDelegate* delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject*>(delegate);
    m_delegateIsObject = m_delegateObject != nullptr;
}

void OnboardingWizard::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        acceptFromKeyboard();
        return;
    case Qt::Key_Escape:
        // Closing without the button leaves the hint to be shown again.
        close();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
