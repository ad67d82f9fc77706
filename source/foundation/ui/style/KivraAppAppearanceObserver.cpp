/*
 * Relays darkModeChanged from an Appearance to one stored callback. Starting an observation stores
 * the handler, replaces the connection and calls the handler at once, so a caller can leave its
 * first setup to it. The Appearance is held by a plain pointer and is not owned.
 */
#include "foundation/ui/style/KivraAppAppearanceObserver.h"

#include "platform/desktop/Appearance.h"

KivraAppAppearanceObserver::KivraAppAppearanceObserver(QObject* parent)
    : KivraAppAppearanceObserver(Appearance::shared(), parent)
{
}

KivraAppAppearanceObserver::KivraAppAppearanceObserver(Appearance& appearance, QObject* parent)
    : QObject(parent), m_appearance(&appearance)
{
}

KivraAppAppearanceObserver::~KivraAppAppearanceObserver()
{
    disconnect(m_observer);
}

void KivraAppAppearanceObserver::observeAppearanceChangeWithCompletion(
    std::function<void()> completionHandler)
{
    m_completionHandler = std::move(completionHandler);
    // Without this, every new observation would add a connection and the handler would run more
    // often for each change.
    disconnect(m_observer);
    m_observer = connect(m_appearance, &Appearance::darkModeChanged, this, [this] {
        // Before and after the change.
        notify();
        // notify reads the stored handler afresh, so if the first call started a new observation,
        // this one reaches the new handler.
        notify();
    });
    notify();
}

void KivraAppAppearanceObserver::notify()
{
    // A copy: the handler may start a new observation.
    const auto handler = m_completionHandler;
    if (handler)
        handler();
}
