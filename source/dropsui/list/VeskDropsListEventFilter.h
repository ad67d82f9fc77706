#pragma once

#include <QObject>
#include <QPointer>

class VeskDropsController;
#include "foundation/ui/controls/VeskTextField.h"

// Hands a drops list the keys of its table and the editing commands of the row
// name field being renamed: Tab, Shift+Tab and Return commit ("insertTab:",
// "insertBacktab:", "insertNewline:"), Escape restores ("cancelOperation:"),
// and the field losing the focus ends the editing.
class VeskDropsListEventFilter : public QObject
{
    Q_OBJECT

public:
    explicit VeskDropsListEventFilter(VeskDropsController* controller);

    // The table's key presses go to the list's keyDown first.
    void watchTable(QObject* table);
    // Follows this field until its editing ends.
    void watchNameField(VeskTextField* field);
    VeskTextField* nameField() const { return m_field; }

    // The editing command of a key press in the name field; empty for others.
    static QString commandForKey(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VeskDropsController* m_controller;
    QPointer<VeskTextField> m_field;
};
