#pragma once

#include <QKeySequenceEdit>
#include <QTimer>

// The field a global shortcut is typed into. Escape alone cancels the edit
// (nothing is recorded); a key without a modifier, other than a function key,
// is refused with a beep; either way the field says why for NoteDurationMs
// (or until the next key) before it shows the shortcut again. Plain Tab and
// Shift+Tab move the focus on. Key combinations read modifiers first, with
// "Super" for the logo key.
class ShortcutKeyEdit : public QKeySequenceEdit
{
    Q_OBJECT

public:
    explicit ShortcutKeyEdit(QWidget* parent = nullptr);

    // Whether a key pressed with these modifiers may make a global shortcut.
    static bool isAcceptedCombination(QKeyCombination combination);
    // "Super+Shift+5": the sequence as the rest of Kivra writes it.
    static QString textForSequence(const QKeySequence& sequence);
    // Shows the current sequence in that spelling.
    void refreshText();

    static inline const QString EscapeNote = QStringLiteral("Escape can't be a shortcut");
    static inline const QString BareKeyNote = QStringLiteral("Add Ctrl, Alt or Super");
    static constexpr int NoteDurationMs = 3000;

signals:
    // Escape alone was pressed: the edit ends and the old value stays.
    void cancelled();
    // A key without a modifier was refused.
    void refused();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showNote(const QString& note);

    QTimer m_noteTimer;
};
