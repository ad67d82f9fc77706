#pragma once

#include <QLineEdit>

// A text field that edits in the application's colours (dark slate text on
// white, no focus ring) and announces each time it starts editing by posting
// "VeskTextFieldEditorDidBecomeActiveNotification" with itself as the object.
//
// With `isClickableToBeginEditing` off the field is read-only except while it
// has focus: it becomes editable on gaining focus and read-only again when it
// loses it. With it on (the default) the read-only flag is left alone.
class VeskTextField : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(
        bool isClickableToBeginEditing READ isClickableToBeginEditing WRITE setIsClickableToBeginEditing)

public:
    static const QString EditorDidBecomeActiveNotification;

    explicit VeskTextField(QWidget* parent = nullptr);
    explicit VeskTextField(const QString& text, QWidget* parent = nullptr);

    bool isClickableToBeginEditing() const { return m_clickableToBeginEditing; }
    void setIsClickableToBeginEditing(bool clickable) { m_clickableToBeginEditing = clickable; }

    // Gives an editor the editing colour for the text typed next.
    static void updateTextColors(QLineEdit* editor);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void textDidBeginEditing();
    void textDidEndEditing();

    bool m_clickableToBeginEditing = true;
    bool m_editing = false;
};
