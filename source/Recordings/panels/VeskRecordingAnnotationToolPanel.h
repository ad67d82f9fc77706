#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "VSKAnnotationToolPicker.h"

#include <QButtonGroup>
#include <QMenu>
#include <QToolButton>

// The drawing tools offered while recording, in eight segments: arrow, line,
// pen, highlighter, oval and rectangle (AnnotationTool 0 to 5), the stroke
// colour and how soon a drawing fades ("RecordingAnnotationFadeOutTime": 0
// after 1 s, 1 after 4 s, 2 never). The panel has rounded corners over a
// dark or light background that follows the desktop's appearance.
class VeskRecordingAnnotationToolPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int SegmentCount = 8;
    static constexpr int CornerRadius = 16;
    static inline const QString FadeOutTimeKey = QStringLiteral("RecordingAnnotationFadeOutTime");

    VeskRecordingAnnotationToolPanel(VSKAnnotationToolPicker* picker, QWidget* parent = nullptr);

    // The segment buttons in order (tools 0 to 5, colour, fade).
    QList<QToolButton*> segments() const { return m_segments; }
    QMenu* colorPopover() const { return m_colorMenu; }
    void hideColorPopover();
    // The fitting width of the segments.
    int pickerFittingWidth() const;
    // Shows the picker's tool as selected.
    void updateControls();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateFadeButton();

    QPointer<VSKAnnotationToolPicker> m_picker;
    QList<QToolButton*> m_segments;
    QPointer<QButtonGroup> m_tools;
    QPointer<QMenu> m_colorMenu;
    QPointer<QToolButton> m_fade;
    QPointer<QWidget> m_row;
};
