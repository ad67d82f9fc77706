#pragma once

#include "annotate/controls/VeskGraphicSizeViewControllerDelegate.h"
#include "foundation/ui/cells/VSKSegmentedControlCell.h"
#include "foundation/ui/controls/VSKSegmentedControl.h"
#include "foundation/ui/controls/VSKSegmentedControlDataSource.h"
#include "foundation/ui/controls/VSKSegmentedControlDelegate.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class AnnotateWindowCore;
class ColorPickerButton;
class ColorViewController;
class EmojiButton;
class QPushButton;
class VeskGraphicSizeViewController;

// The row of tool segments of the annotation editor, also used by drawing on
// a recording (isVideoAnnotation). One segment per tool of annotationTools();
// the colour segment hosts the colour button with the line-size and text-size
// buttons (or the bare colour button while recording), the emoji segment the
// emoji button, and on recordings the fades-after segment the fade-out timer
// button. Selecting a segment (by click or setSelectedIndex/setCurrentTool,
// both taking a segment index) makes its tool current, sends the tool's
// analytics event, posts "kCurrentToolChangedNotification" with the picker as
// object and the old and new tools under the two keys below, and stores the
// segment index under "lastToolSelected". hideCropTool, hideTools and
// isVideoAnnotation must be set before the picker gets a parent: the segments
// are built then. Main thread.
class VSKAnnotationToolPicker : public VSKSegmentedControl,
                                public VSKSegmentedControlDataSource,
                                public VSKSegmentedControlDelegate,
                                public VeskGraphicSizeViewControllerDelegate
{
    Q_OBJECT
public:
    static inline const QString CurrentToolChangedNotification =
        QStringLiteral("kCurrentToolChangedNotification");
    static inline const QString OldToolKey = QStringLiteral("kCurrentToolChangedOldToolKey");
    static inline const QString NewToolKey = QStringLiteral("kCurrentToolChangedNewToolKey");
    static inline const QString LastToolSelectedKey = QStringLiteral("lastToolSelected");
    static inline const QString FadeOutTimeKey = QStringLiteral("RecordingAnnotationFadeOutTime");

    explicit VSKAnnotationToolPicker(Orientation orientation = Horizontal, QWidget* parent = nullptr);
    ~VSKAnnotationToolPicker() override;

    // What a selection on a recording asks of the recording controller (make
    // the drawing window key); nothing until recording sets it.
    static std::function<void(bool)>& annotationsWindowKeyStatusHook();

    // The tools the segments show, worked out afresh at every call.
    QList<int> annotationTools() const;

    int lastTool() const { return m_lastTool; }
    int currentTool() const { return m_currentTool; }
    // Selects the segment with that index (the same as setSelectedIndex).
    void setCurrentTool(int segmentIndex);
    void setSelectedIndex(int index);

    bool hideCropTool() const { return m_hideCropTool; }
    void setHideCropTool(bool hide) { m_hideCropTool = hide; }
    QList<int> hiddenTools() const { return m_hiddenTools; }
    void hideTools(const QList<int>& tools) { m_hiddenTools = tools; }
    bool isVideoAnnotation() const { return m_isVideoAnnotation; }
    void setIsVideoAnnotation(bool isVideoAnnotation) { m_isVideoAnnotation = isVideoAnnotation; }
    bool isText() const { return m_isText; }

    // The hosted controls, made on first use.
    ColorPickerButton* colorPickerButton();
    QPushButton* lineSizeButton();
    QPushButton* textSizeButton();
    EmojiButton* emojiButton();
    QPushButton* fadeOutTimerButton();
    ColorViewController* colorPopover() const;
    VeskGraphicSizeViewController* textSizePopover() const;

    // The controller of the picker's own window (null when it is in none).
    AnnotateWindowCore* annotateWindowController() const;
    void setAnnotateWindowController(AnnotateWindowCore* controller);

    void hideColorPopover();
    void showColorPopoverTapped(QWidget* sender);
    void showSizePopoverTapped(QWidget* sender);
    void showFadeOutTimerCycle();

    // The fade-out button's title for a stored value: "\n1\nsec", "\n4\nsec"
    // or "\n∞".
    static QString fadeOutTitle(int value);

    // VSKSegmentedControlDataSource
    int numberOfSegmentsInSegmentedControl(VSKSegmentedControl* control) override;
    QString titleForSegmentAtIndex(VSKSegmentedControl* control, int index) override;
    QString tooltipForSegmentAtIndex(VSKSegmentedControl* control, int index) override;
    QImage imageForSegmentAtIndex(VSKSegmentedControl* control, int index) override;
    QWidget* customViewForSegmentAtIndex(VSKSegmentedControl* control, int index) override;
    // VSKSegmentedControlDelegate
    void segmentedControlDidSelectSegmentatIndex(VSKSegmentedControl* control, int index) override;
    // VeskGraphicSizeViewControllerDelegate
    void didSelectSegmentAtIndexWithIndex(int index, bool isText) override;
    void didSelectAlignmentSegmentAtIndexWithIndex(int index) override;
    void didSelectFontWithFont(const QFont& font) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* colorContainer();
    void styleSizeButton(QPushButton* button, bool text);
    void styleFadeOutTitle();
    void applyAppearance();

    int m_lastTool = 0;
    int m_currentTool = 0;
    bool m_hideCropTool = false;
    bool m_isVideoAnnotation = false;
    bool m_isText = false;
    QPointer<ColorPickerButton> m_colorPickerButton;
    QPointer<QPushButton> m_textSizeButton;
    QPointer<QPushButton> m_lineSizeButton;
    QPointer<ColorViewController> m_colorPopover;
    QPointer<VeskGraphicSizeViewController> m_textSizePopover;
    QPointer<EmojiButton> m_emojiButton;
    QPointer<QPushButton> m_fadeOutTimerButton;
    QPointer<AnnotateWindowCore> m_annotateWindowController;
    QList<int> m_hiddenTools;
};
