/*
 * Follows the state of the recording manager and gives each drops list a view of the recording
 * while one is under way. A state change flips m_showing and then attaches views to the existing
 * lists or removes them all; the list-created hook serves lists opened in between. The map from
 * list to view prevents a second view on the same list and tells the removal what to undo.
 */
#include "shell/KivraDropsRecordingViews.h"

#include "dropsui/list/VeskDropsController.h"
#include "platform/Log.h"
#include "recordings/control/RecordingViewManager.h"
#include "recordings/panels/DropsListRecordingView.h"

#include <utility>

KivraDropsRecordingViews::KivraDropsRecordingViews(QObject* parent) : QObject(parent)
{
    RecordingViewManager& manager = RecordingViewManager::shared();
    connect(&manager, &RecordingViewManager::recordingStateChanged, this,
            &KivraDropsRecordingViews::recordingStateChanged);
    QPointer<KivraDropsRecordingViews> self(this);
    // The hook is global and not tied to this object's lifetime, so it holds a guarded pointer.
    VeskDropsController::listCreated() = [self](VeskDropsController* list) {
        if (self && self->m_showing)
            self->attach(list);
    };
    // The signal reports only later changes, so a recording already under way is picked up by
    // hand.
    recordingStateChanged(manager.recordingState());
}

KivraDropsRecordingViews::~KivraDropsRecordingViews()
{
    VeskDropsController::listCreated() = nullptr;
    detachAll();
}

void KivraDropsRecordingViews::recordingStateChanged(int state)
{
    const bool running = RecordingViewManager::isUnderWay(state);
    // A move between two states that both count as under way, or both do not, leaves the views as
    // they are.
    if (running == m_showing)
        return;
    m_showing = running;
    if (!running) {
        detachAll();
        Log::info(QStringLiteral("[drops list] recording taken away"));
        return;
    }
    for (VeskDropsController* list : VeskDropsController::allLists())
        attach(list);
}

void KivraDropsRecordingViews::attach(VeskDropsController* list)
{
    // Recordings land in the drops list; the favourites show none.
    if (list->listType() != VeskDropsListTypeDrops || m_views.contains(list))
        return;
    auto* view = new DropsListRecordingView(list);
    m_views.insert(list, view);
    // The key is a raw pointer, so the entry must go with its list, or a dead address would stay
    // in the map.
    connect(list, &QObject::destroyed, this, [this, list] { m_views.remove(list); });
    list->setRecordingView(view);
}

void KivraDropsRecordingViews::detachAll()
{
    // The map is emptied before the loop, so a list destroyed meanwhile cannot change the map
    // being walked.
    const auto views = std::exchange(m_views, {});
    for (auto it = views.cbegin(); it != views.cend(); ++it) {
        if (!it.value())
            continue;
        // The key is used only if the list still exists. It lets go of the view before the view is
        // deleted.
        if (VeskDropsController::allLists().contains(it.key()))
            it.key()->setRecordingView(nullptr);
        it.value()->deleteLater();
    }
}
