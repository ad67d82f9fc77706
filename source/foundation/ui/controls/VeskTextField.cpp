/*
 * Switches a line edit between resting and editing. Focus makes it editable where needed, sets the
 * colours and posts the notification; m_editing is set later, by the first typed change, and
 * cleared when focus leaves. A focus loss to a popup changes neither the flag nor the read-only
 * state.
 */
#include "foundation/ui/controls/VeskTextField.h"

#include "foundation/ui/style/RWLegacyMacros.h"
#include "platform/NotificationCenter.h"

#include <QFocusEvent>

namespace {

constexpr qint64 kEditingTextColor = 0x324053;

} // namespace

const QString VeskTextField::EditorDidBecomeActiveNotification =
    QStringLiteral("VeskTextFieldEditorDidBecomeActiveNotification");

VeskTextField::VeskTextField(QWidget* parent) : VeskTextField(QString(), parent) {}

VeskTextField::VeskTextField(const QString& text, QWidget* parent) : QLineEdit(text, parent)
{
    // textEdited fires for the user's changes but not for setText(), and the flag lets only the
    // first one through until editing ends.
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (!m_editing)
            textDidBeginEditing();
    });
}

void VeskTextField::updateTextColors(QLineEdit* editor)
{
    if (!editor)
        return;
    QPalette colours = editor->palette();
    colours.setColor(QPalette::Text, NSColorFromRGB(kEditingTextColor));
    editor->setPalette(colours);
}

void VeskTextField::focusInEvent(QFocusEvent* event)
{
    // Done before the base handler, so that it already meets an editable field.
    if (!m_clickableToBeginEditing)
        setReadOnly(false);
    QLineEdit::focusInEvent(event);

    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, NSColorFromRGB(kEditingTextColor));
    setPalette(colours);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setTextMargins(0, 0, 0, 0);
    // Posted last, when the field is fully set up, and on each focus gain, including the return
    // from a popup. The object travels as a QObject*, so receivers must cast it.
    NotificationCenter::defaultCenter().post(EditorDidBecomeActiveNotification,
                                             QVariant::fromValue(static_cast<QObject*>(this)));
}

void VeskTextField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A context menu of the field's own leaves it editing.
    if (event->reason() != Qt::PopupFocusReason)
        textDidEndEditing();
}

void VeskTextField::textDidBeginEditing()
{
    m_editing = true;
    updateTextColors(this);
}

void VeskTextField::textDidEndEditing()
{
    m_editing = false;
    // The counterpart of the unlock in focusInEvent().
    if (!m_clickableToBeginEditing)
        setReadOnly(true);
}
