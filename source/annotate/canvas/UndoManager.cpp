/*
 * Turns registered closures into commands on a QUndoStack and keeps its own list of group levels
 * beside the stack's macros. A level exists as soon as a group begins, but its macro is begun when
 * the first action arrives, and endMacro is called just for levels that got one. While a step is
 * undone or redone, m_capture points at the running command's opposite list, so registrations land
 * there and group calls are ignored. Undo and redo first close an automatic group and go ahead if
 * no level is left.
 */
#include "annotate/canvas/UndoManager.h"

#include <QTimer>

class UndoManager::ActionCommand : public QUndoCommand
{
public:
    ActionCommand(UndoManager* manager, Action action) : m_manager(manager)
    {
        m_undo.push_back(std::move(action));
    }
    void undo() override { m_manager->runActions(m_undo, m_redo); }
    void redo() override
    {
        // QUndoStack::push() runs redo() once; the change has already happened.
        if (!m_pushed) {
            m_pushed = true;
            return;
        }
        m_manager->runActions(m_redo, m_undo);
    }

private:
    UndoManager* m_manager;
    std::vector<Action> m_undo;
    std::vector<Action> m_redo;
    bool m_pushed = false;
};

UndoManager::UndoManager(QObject* parent) : QObject(parent) {}

UndoManager::~UndoManager()
{
    // Commands call back into this object; drop them while it is whole.
    m_stack.clear();
}

void UndoManager::beginUndoGrouping()
{
    if (m_capture)
        return;
    m_levels.push_back(Level{});
}

void UndoManager::endUndoGrouping()
{
    if (m_capture || m_levels.empty())
        return;
    const Level level = m_levels.back();
    m_levels.pop_back();
    if (level.opened)
        m_stack.endMacro();
    if (m_levels.empty()) {
        // endMacro has just moved the stack's index past the closed macro, so the macro sits at
        // index - 1. QUndoStack hands out const commands, hence the cast to name it.
        if (!m_pendingName.isEmpty() && level.opened && m_stack.index() > 0)
            const_cast<QUndoCommand*>(m_stack.command(m_stack.index() - 1))->setText(m_pendingName);
        m_pendingName.clear();
        emit checkpoint();
        if (level.opened)
            emit didCloseUndoGroup();
    } else if (level.hasActions) {
        m_levels.back().hasActions = true;
    }
}

void UndoManager::registerUndo(Action action)
{
    if (!isUndoRegistrationEnabled() || !action)
        return;
    // An action running inside undo or redo registers its inverse here; pushing it would change
    // the stack in the middle of its own step.
    if (m_capture) {
        m_capture->push_back(std::move(action));
        return;
    }
    if (m_levels.empty()) {
        beginUndoGrouping();
        m_levels.back().automatic = true;
        // One timer per turn is enough: if undo() closes the group early and another opens, the
        // pending call closes that one.
        if (m_groupsByEvent && !m_turnCloseScheduled) {
            m_turnCloseScheduled = true;
            QTimer::singleShot(0, this, &UndoManager::closeAutomaticGroup);
        }
    }
    openPendingMacros();
    for (Level& level : m_levels)
        level.hasActions = true;
    m_stack.push(new ActionCommand(this, std::move(action)));
    // Without grouping by event, a registration outside a group becomes a step of its own at once.
    if (!m_groupsByEvent && m_levels.size() == 1 && m_levels.front().automatic)
        endUndoGrouping();
}

void UndoManager::registerUndo(QObject* target, Action action)
{
    QPointer<QObject> guard(target);
    registerUndo([guard, action = std::move(action)] {
        if (guard)
            action();
    });
}

void UndoManager::enableUndoRegistration()
{
    if (m_disabled > 0)
        --m_disabled;
}

void UndoManager::openPendingMacros()
{
    for (Level& level : m_levels) {
        if (level.opened)
            continue;
        m_stack.beginMacro(QString());
        level.opened = true;
    }
}

void UndoManager::closeAutomaticGroup()
{
    m_turnCloseScheduled = false;
    if (m_levels.size() == 1 && m_levels.front().automatic)
        endUndoGrouping();
}

// Runs the actions last to first and collects what they register in inverse. If A then B are run
// and register a and b, the next call runs b, then a. The list is swapped out first, so it is
// empty and ready to be filled on the way back.
void UndoManager::runActions(std::vector<Action>& actions, std::vector<Action>& inverse)
{
    std::vector<Action> toRun;
    toRun.swap(actions);
    inverse.clear();
    std::vector<Action>* previous = m_capture;
    m_capture = &inverse;
    for (auto it = toRun.rbegin(); it != toRun.rend(); ++it)
        (*it)();
    m_capture = previous;
}

void UndoManager::setActionName(const QString& name)
{
    if (m_undoing || m_redoing)
        return; // the name of a step follows it to the other stack
    if (!m_levels.empty()) {
        m_pendingName = name;
        // The open macro is already the last command, but index() counts it after endMacro: with
        // two finished steps, count() is 3 and index() is 2.
        if (m_levels.front().opened)
            const_cast<QUndoCommand*>(m_stack.command(m_stack.count() - 1))->setText(name);
        return;
    }
    if (m_stack.index() > 0)
        const_cast<QUndoCommand*>(m_stack.command(m_stack.index() - 1))->setText(name);
}

QString UndoManager::undoActionName() const
{
    if (!m_levels.empty())
        return m_pendingName;
    return m_stack.undoText();
}

QString UndoManager::redoActionName() const
{
    return m_stack.redoText();
}

bool UndoManager::canUndo() const
{
    if (m_undoing || m_redoing)
        return true;
    if (!m_levels.empty() && m_levels.front().hasActions)
        return true;
    // QUndoStack reports canUndo() as false while a macro is open, so inside a group the index
    // tells whether earlier steps exist.
    return m_levels.empty() ? m_stack.canUndo() : m_stack.index() > 0;
}

bool UndoManager::canRedo() const
{
    return m_levels.empty() && m_stack.canRedo();
}

bool UndoManager::closeTurnGroupForUndo()
{
    if (m_capture)
        return false;
    if (m_levels.size() == 1 && m_levels.front().automatic)
        endUndoGrouping();
    return m_levels.empty();
}

bool UndoManager::undo()
{
    if (!closeTurnGroupForUndo() || !m_stack.canUndo())
        return false;
    emit checkpoint();
    m_undoing = true;
    m_stack.undo();
    m_undoing = false;
    emit checkpoint();
    emit didUndo();
    return true;
}

bool UndoManager::redo()
{
    if (!closeTurnGroupForUndo() || !m_stack.canRedo())
        return false;
    emit checkpoint();
    m_redoing = true;
    m_stack.redo();
    m_redoing = false;
    emit checkpoint();
    emit didRedo();
    return true;
}

void UndoManager::discardRedoSteps()
{
    // With a macro open, the push below would go into the macro.
    if (!m_levels.empty() || !m_stack.canRedo())
        return;
    // Pushing truncates the redo steps; an obsolete command is then dropped.
    auto* nothing = new QUndoCommand;
    nothing->setObsolete(true);
    m_stack.push(nothing);
}

void UndoManager::removeAllActions()
{
    while (!m_levels.empty()) {
        // endMacro closes the innermost macro, so the levels are unwound from the back before the
        // stack is cleared.
        if (m_levels.back().opened)
            m_stack.endMacro();
        m_levels.pop_back();
    }
    m_pendingName.clear();
    m_stack.clear();
}
