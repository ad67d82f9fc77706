/*
 * Owns one window and takes care of its look, size, place and stacking. The constructor styles and
 * centres the window before showing it, so that it appears finished and in position. setWindow
 * destroys the previous window and neither styles nor shows the new one.
 */
#include "settings/KivraHostedWindowManager.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>

KivraHostedWindowManager::KivraHostedWindowManager(std::unique_ptr<KivraHostedWindow> window, QObject* parent)
    : QObject(parent), m_window(std::move(window))
{
    if (!m_window)
        return;
    style();
    // A virtual call in a constructor runs this class's version, even when a subclass overrides
    // centerWindow.
    centerWindow();
    orderFront();
    m_window->activateWindow();
}

KivraHostedWindowManager::~KivraHostedWindowManager() = default;

void KivraHostedWindowManager::setWindow(std::unique_ptr<KivraHostedWindow> window)
{
    m_window = std::move(window);
}

void KivraHostedWindowManager::style()
{
    // The unique_ptr must stay the only owner; a window that deleted itself on closing would leave
    // it dangling.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->setCornerRadius(CornerRadius);
    m_window->setBorderWidth(BorderWidth);
    // The separator colour: the palette's line between areas.
    m_window->setBorderColor(m_window->palette().color(QPalette::Mid));
    m_window->setMovableByWindowBackground(true);
    m_window->setClearBackground(true);
}

void KivraHostedWindowManager::showWindow()
{
    centerWindow();
    orderFront();
}

void KivraHostedWindowManager::orderFront()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
}

QScreen* KivraHostedWindowManager::screenAt(const QPoint& point)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().contains(point))
            return screen;
    return nullptr;
}

void KivraHostedWindowManager::centerWindow()
{
    if (!m_window)
        return;
    if (QWidget* content = m_window->contentView()) {
        // Pending layout changes are applied first, so that the size hint below matches the
        // current content.
        if (content->layout())
            content->layout()->activate();
        const QSize fitting =
            content->sizeHint().expandedTo(content->minimumSize()).boundedTo(content->maximumSize());
        if (fitting.width() > 0 && fitting.height() > 0)
            m_window->resize(fitting);
    }
    QScreen* screen = screenAt(QCursor::pos());
    if (!screen)
        screen = m_window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The available area leaves out panels and docks. For an area of 1920 by 1040 at the origin, a
    // 400 by 300 window goes to (760, 370).
    const QPointF middle = QRectF(screen->availableGeometry()).center();
    const QSize size = m_window->frameGeometry().size();
    m_window->move(qRound(middle.x() - size.width() * 0.5), qRound(middle.y() - size.height() * 0.5));
}
