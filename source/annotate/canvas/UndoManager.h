#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <vector>

// Undo with grouping, built on QUndoStack. Registered actions are closures that
// put something back; running one while undoing registers its own inverse,
// which becomes the redo step. A group is one macro of the stack and its action
// name is the macro's text. Groups nest; with grouping by event (the default) the
// first registration of an event-loop turn opens a top-level group that closes
// when control returns to the loop, so one turn is one undo step. Empty groups
// leave nothing on the stack. checkpoint() is emitted when a top-level group
// closes and around every undo and redo, which is when per-group bookkeeping of
// observers should start afresh.
class UndoManager : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<void()>;

    explicit UndoManager(QObject* parent = nullptr);
    ~UndoManager() override;

    QUndoStack* stack() { return &m_stack; }

    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return static_cast<int>(m_levels.size()); }
    bool groupsByEvent() const { return m_groupsByEvent; }
    void setGroupsByEvent(bool groupsByEvent) { m_groupsByEvent = groupsByEvent; }

    // Records an action. With a target the action is skipped once the target is
    // gone. Ignored while registration is disabled.
    void registerUndo(Action action);
    void registerUndo(QObject* target, Action action);

    void disableUndoRegistration() { ++m_disabled; }
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return m_disabled == 0; }

    // Names the step that undo (or, while undoing, redo) would take.
    void setActionName(const QString& name);
    QString undoActionName() const;
    QString redoActionName() const;

    bool canUndo() const;
    bool canRedo() const;
    bool isUndoing() const { return m_undoing; }
    bool isRedoing() const { return m_redoing; }

    // Closes the turn's automatic group first; refuses (false) inside a group
    // opened by hand.
    bool undo();
    bool redo();
    void removeAllActions();
    // Forgets the steps that redo would take (after undoing a step that is not
    // to be offered again).
    void discardRedoSteps();

signals:
    void checkpoint();
    // A top-level group holding actions was closed; an undo or redo ran.
    void didCloseUndoGroup();
    void didUndo();
    void didRedo();

private:
    class ActionCommand;
    friend class ActionCommand;

    struct Level
    {
        bool automatic = false;
        bool opened = false; // its macro exists on the stack
        bool hasActions = false;
    };

    void openPendingMacros();
    void closeAutomaticGroup();
    void runActions(std::vector<Action>& actions, std::vector<Action>& inverse);
    bool closeTurnGroupForUndo();

    QUndoStack m_stack;
    std::vector<Level> m_levels;
    bool m_groupsByEvent = true;
    bool m_turnCloseScheduled = false;
    int m_disabled = 0;
    bool m_undoing = false;
    bool m_redoing = false;
    std::vector<Action>* m_capture = nullptr;
    QString m_pendingName;
};
