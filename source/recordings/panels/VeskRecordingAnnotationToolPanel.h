#pragma once

#include "annotate/controls/VSKAnnotationToolPicker.h"

#include <QPointer>
#include <QWidget>

// The drawing tools offered while recording: the annotation tool picker in its
// recording mode, eight segments (arrow, line, pen, highlighter, oval,
// rectangle, the stroke colour and how soon a drawing fades), over a rounded
// background that follows the desktop's appearance. The picker is laid out
// 10 in from the left, top and right.
class VeskRecordingAnnotationToolPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int CornerRadius = 16;
    // The tools the picker leaves out while recording.
    static QList<int> hiddenTools();

    // Takes the picker into the panel (which builds its segments).
    VeskRecordingAnnotationToolPanel(VSKAnnotationToolPicker* picker, QWidget* parent = nullptr);

    VSKAnnotationToolPicker* picker() const { return m_picker; }
    void hideColorPopover();
    // The fitting width of the picker.
    int pickerFittingWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<VSKAnnotationToolPicker> m_picker;
};
