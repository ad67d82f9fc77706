#pragma once

#include "Shortcut.h"

#include <QWidget>

#include <optional>

class QKeySequenceEdit;

// Records a global shortcut: the user clicks the field and presses the keys;
// the combination becomes a Shortcut of stored key code and modifier flags
// (GlobalShortcutsKeyMap). Escape while recording keeps the old value, and a
// key the map does not know records nothing. Main thread.
class ShortcutRecorderView : public QWidget
{
    Q_OBJECT

public:
    explicit ShortcutRecorderView(QWidget* parent = nullptr);
    ~ShortcutRecorderView() override;

    std::optional<Shortcut> shortcutValue() const { return m_value; }
    // Stores the value and shows it.
    virtual void setShortcutValue(const std::optional<Shortcut>& value);

    // The key combination the user pressed, as a stored shortcut.
    static std::optional<Shortcut> shortcutFromKeyCombination(QKeyCombination combination);
    static QKeySequence keySequenceForShortcut(const std::optional<Shortcut>& value);

signals:
    void shortcutValueChanged();

protected:
    QKeySequenceEdit* editor() const { return m_editor; }

private:
    void recordFromEditor();

    QKeySequenceEdit* m_editor;
    std::optional<Shortcut> m_value;
};
