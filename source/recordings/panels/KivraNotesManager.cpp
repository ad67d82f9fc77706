/*
 * Wraps one notes window: the constructor creates and loads it, showWindow() brings it to the
 * front, and a close travels back from the window's callback through the event loop as
 * closedByUser().
 */
#include "recordings/panels/KivraNotesManager.h"

#include "platform/desktop/AllDesktops.h"
#include "recordings/panels/KivraNotesWindowController.h"

#include <QPointer>

KivraNotesManager::KivraNotesManager(QObject* parent)
    : QObject(parent), m_windowController(std::make_unique<KivraNotesWindowController>())
{
    // The settings are restored before anything shows.
    m_windowController->windowDidLoad();
    QPointer<KivraNotesManager> self(this);
    m_windowController->onClosedByUser = [self] {
        // Whoever holds the manager drops it; not from inside the window's close.
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    emit self->closedByUser();
            },
            Qt::QueuedConnection);
    };
}

KivraNotesManager::~KivraNotesManager()
{
    // The QPointer in the callback is cleared only in ~QObject, after m_windowController is
    // destroyed, so the callback is removed first to keep the dying window from queuing a call.
    m_windowController->onClosedByUser = nullptr;
}

void KivraNotesManager::showWindow()
{
    KivraNotesWindowController* window = m_windowController.get();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    AllDesktops::apply(window);
    window->show();
    window->raise();
    window->activateWindow();
}

void KivraNotesManager::save()
{
    m_windowController->saveSettings();
}

void KivraNotesManager::close()
{
    m_windowController->close();
}
