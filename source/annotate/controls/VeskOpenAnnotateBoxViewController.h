#pragma once

#include <QCheckBox>
#include <QPointer>
#include <QWidget>

// The one-checkbox settings box of the drop viewer's settings popover: "Close
// window after saving" edits "closeWindowOnAnnotationSave". Toggling the box
// stores the choice and closes the window that shows the box, so the popover
// goes as soon as it changed.
class VeskOpenAnnotateBoxViewController : public QWidget
{
    Q_OBJECT
public:
    static inline const QString Identifier = QStringLiteral("VeskOpenAnnotateBoxViewController");
    static inline const QString Title = QStringLiteral("Close window after saving");

    explicit VeskOpenAnnotateBoxViewController(QWidget* parent = nullptr);

    QCheckBox* checkBox() const { return m_checkBox; }
    void didChangeValue();

private:
    QPointer<QCheckBox> m_checkBox;
};
