/*
 * Keeps a list of the windows that would appear on another application's full-screen space and
 * hides the taskbar entry while that list is not empty. Showing a window adds or removes it,
 * hiding removes it, and updateProcessType() then compares the list with m_suppressing and acts
 * only on a difference. The list holds guarded pointers, so it is pruned of destroyed windows
 * before each use.
 */
#include "shell/KivraFullScreenSpaceSupport.h"

#include "foundation/LaunchSteps.h"
#include "foundation/VeskPreferences.h"
#include "platform/Log.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

KivraFullScreenSpaceSupport::KivraFullScreenSpaceSupport()
    : m_probe(&KivraFullScreenSpaceSupport::activeSpaceProbe),
      m_screens([] { return QGuiApplication::screens(); })
{
}

bool KivraFullScreenSpaceSupport::activeSpaceProbe(QScreen* screen)
{
    (void)screen;
    // With this answer windowWillShow() takes the untrack branch whenever it gets as far as asking
    // the probe.
    return true;
}

void KivraFullScreenSpaceSupport::windowWillShow(QWidget* window, QScreen* screen)
{
    if (!window)
        return;
    if (!screen)
        screen = window->screen();
    if (!screen || !VeskPreferences::shouldShowIconInDock())
        return;
    // While the entry is hidden the probe is not asked: each further window joins the list, so the
    // entry stays away until the last of them is hidden.
    if (m_suppressing) {
        track(window);
        return;
    }
    const QList<QScreen*> screens = m_screens ? m_screens() : QList<QScreen*>{};
    // The first screen is settled before the probe, which is therefore asked only about the
    // others.
    if (!screens.isEmpty() && screens.first() == screen)
        untrack(window);
    else if (m_probe && m_probe(screen))
        untrack(window);
    else
        track(window);
    updateProcessType();
}

void KivraFullScreenSpaceSupport::windowDidHide(QWidget* window)
{
    // Hiding a window that was not tracked changes nothing, so the update is skipped.
    if (untrack(window))
        updateProcessType();
}

void KivraFullScreenSpaceSupport::updateProcessType()
{
    // A window destroyed without being hidden leaves a null pointer behind. If it was the only
    // one, pruning takes the list from one entry to none and the entry comes back.
    prune();
    const bool suppress = !m_tracked.isEmpty();
    if (suppress == m_suppressing)
        return;
    m_suppressing = suppress;
    Log::info(QStringLiteral(
                  "[FullScreenSpace] %1 Dock icon so menus can appear over another app's full-screen Space")
                  .arg(suppress ? QStringLiteral("hiding") : QStringLiteral("restoring")));
    LaunchSteps::shared().setDockIconHidden(!VeskPreferences::shouldShowIconInDock());
}

int KivraFullScreenSpaceSupport::trackedWindowCount()
{
    prune();
    return int(m_tracked.size());
}

void KivraFullScreenSpaceSupport::track(QWidget* window)
{
    prune();
    for (const auto& tracked : std::as_const(m_tracked))
        if (tracked == window)
            return;
    m_tracked.append(window);
}

bool KivraFullScreenSpaceSupport::untrack(QWidget* window)
{
    prune();
    return m_tracked.removeAll(QPointer<QWidget>(window)) > 0;
}

void KivraFullScreenSpaceSupport::prune()
{
    m_tracked.removeAll(QPointer<QWidget>());
}
