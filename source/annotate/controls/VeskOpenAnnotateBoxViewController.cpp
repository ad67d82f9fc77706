/*
 * Mirrors one stored preference in a checkbox: the constructor reads it, and each toggle writes it
 * back through didChangeValue and then closes the surrounding popup.
 */
#include "annotate/controls/VeskOpenAnnotateBoxViewController.h"

#include "foundation/VeskPreferences.h"
#include "foundation/VeskPreferencesKeys.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QVBoxLayout>

VeskOpenAnnotateBoxViewController::VeskOpenAnnotateBoxViewController(QWidget* parent) : QWidget(parent)
{
    setObjectName(Identifier);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    m_checkBox = new QCheckBox(Title, this);
    // Set before the connection is made, so showing the stored state neither writes it again nor
    // closes the popover.
    m_checkBox->setChecked(VeskPreferences::shouldCloseAnnotationWindowAfterSave());
    layout->addWidget(m_checkBox);
    connect(m_checkBox, &QCheckBox::toggled, this, &VeskOpenAnnotateBoxViewController::didChangeValue);
}

void VeskOpenAnnotateBoxViewController::didChangeValue()
{
    // Stored first, because closing may end the life of the popover and this box.
    UserDefaults::standard().setBool(VeskPreferencesKeys::CloseWindowOnAnnotationSave,
                                     m_checkBox->isChecked());
    // Only the popover (or other window) showing the box closes, never an
    // editor window it might be embedded in.
    if (QWidget* shown = window(); shown && shown != this && shown->windowType() == Qt::Popup)
        shown->close();
}
