#pragma once

#include "foundation/Shortcut.h"

#include <QWidget>

#include <optional>

class ShortcutKeyEdit;

// Records a global shortcut: the user clicks the field and presses the keys;
// the combination becomes a Shortcut of stored key code and modifier flags
// (GlobalShortcutsKeyMap). Escape while recording keeps the old value; a key
// without a modifier (other than a function key) and a key the map does not
// know record nothing. Main thread.
class ShortcutRecorderView : public QWidget
{
    Q_OBJECT

public:
    explicit ShortcutRecorderView(QWidget* parent = nullptr);
    ~ShortcutRecorderView() override;

    std::optional<Shortcut> shortcutValue() const { return m_value; }
    // Stores the value and shows it.
    virtual void setShortcutValue(const std::optional<Shortcut>& value);

    // What the field shows: the shortcut's text, or nothing.
    QString displayedText() const;

    // The key combination the user pressed, as a stored shortcut.
    static std::optional<Shortcut> shortcutFromKeyCombination(QKeyCombination combination);
    static QKeySequence keySequenceForShortcut(const std::optional<Shortcut>& value);

signals:
    void shortcutValueChanged();

protected:
    ShortcutKeyEdit* editor() const { return m_editor; }

private:
    void recordFromEditor();
    void showValue();

    ShortcutKeyEdit* m_editor;
    std::optional<Shortcut> m_value;
};
