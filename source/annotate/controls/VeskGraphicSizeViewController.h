#pragma once

#include "foundation/ui/controls/VSKSegmentedControlDataSource.h"
#include "foundation/ui/controls/VSKSegmentedControlDelegate.h"

#include <QFont>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class VSKSegmentedControl;
class VeskGraphicSizeViewControllerDelegate;

// The size popover (a Qt::Popup window). In line mode a row of three widths;
// in text mode a row of three text sizes plus a fourth segment that opens the
// shared font panel, and a row of three alignments. Its own initial selection,
// read from "size" or "fontSize", is not reported; every later choice goes to
// the delegate. The picker makes a new one at every press of a size button and
// sets the delegate and then isText before showing it.
class VeskGraphicSizeViewController : public QWidget,
                                      public VSKSegmentedControlDataSource,
                                      public VSKSegmentedControlDelegate
{
    Q_OBJECT
public:
    static inline const QStringList arrayWithLinesImagesNames = {QStringLiteral("line_tool_small"),
                                                                 QStringLiteral("line_tool_medium"),
                                                                 QStringLiteral("line_tool_large")};
    static inline const QStringList arrayWithTextImagesNames = {
        QStringLiteral("text_tool_small"), QStringLiteral("text_tool_medium"),
        QStringLiteral("text_tool_large"), QStringLiteral("Toolbar Text Size")};
    static inline const QStringList arrayWithTextAlignImagesNames = {
        QStringLiteral("Toolbar Text Align Left"), QStringLiteral("Toolbar Text Align Center"),
        QStringLiteral("Toolbar Text Align Right")};

    explicit VeskGraphicSizeViewController(QWidget* parent = nullptr);
    ~VeskGraphicSizeViewController() override;

    VeskGraphicSizeViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(VeskGraphicSizeViewControllerDelegate* delegate) { m_delegate = delegate; }

    bool isText() const { return m_isText; }
    // Stores the flag and reads currentValue: the integer part of "fontSize"
    // in text mode, of "size" in line mode.
    virtual void setIsText(bool isText);
    int currentValue() const { return m_currentValue; }
    bool isUpdating() const { return m_isUpdating; }
    std::optional<QFont> font() const { return m_font; }

    // The size row and, in text mode, the alignment row (made on first use).
    virtual VSKSegmentedControl* segmentedControl();
    virtual VSKSegmentedControl* segmentedControl2();
    // Whether the alignment row is part of the popover.
    bool showsAlignmentRow() const;

    // Builds the rows (runs once, before the first showing).
    virtual void viewDidLoad();
    // Selects the stored value without reporting it.
    void viewDidAppear();
    // Shows the popover next to the anchor, preferring its right edge.
    void showRelativeTo(QWidget* anchor);

    // VSKSegmentedControlDataSource
    int numberOfSegmentsInSegmentedControl(VSKSegmentedControl* control) override;
    QString titleForSegmentAtIndex(VSKSegmentedControl* control, int index) override;
    QString tooltipForSegmentAtIndex(VSKSegmentedControl* control, int index) override;
    QImage imageForSegmentAtIndex(VSKSegmentedControl* control, int index) override;
    // VSKSegmentedControlDelegate
    void segmentedControlDidSelectSegmentatIndex(VSKSegmentedControl* control, int index) override;

    // The font panel's answer: converts the kept font and reports it.
    virtual void changeFont(const QFont& chosen);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void openFontPanel();

    bool m_isUpdating = false;
    bool m_loaded = false;
    std::optional<QFont> m_font;
    VeskGraphicSizeViewControllerDelegate* m_delegate = nullptr;
    int m_currentValue = 0;
    bool m_isText = false;
    VSKSegmentedControl* m_segmentedControl = nullptr;
    VSKSegmentedControl* m_segmentedControl2 = nullptr;
    QMetaObject::Connection m_fontConnection;
};
