#pragma once

#include <QPointer>
#include <QWidget>

class QGridLayout;
class VSKSegmentedControlCell;
class VSKSegmentedControlDataSource;
class VSKSegmentedControlDelegate;

// The application's own segmented control: a row or column of segments read
// from a data source when the control is placed into a parent, one of them
// selected. A selection, by click or by code, tells the delegate and then
// emits actionSent(). Set the data source before placing the control; it is
// read again at each placing. Main thread.
class VSKSegmentedControl : public QWidget
{
    Q_OBJECT

public:
    enum Orientation
    {
        Horizontal = 0,
        Vertical = 1
    };

    explicit VSKSegmentedControl(Orientation orientation, QWidget* parent = nullptr);
    ~VSKSegmentedControl() override;

    // Not owned; they must outlive the control or be cleared.
    VSKSegmentedControlDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(VSKSegmentedControlDataSource* dataSource) { m_dataSource = dataSource; }
    VSKSegmentedControlDelegate* delegate() const { return m_delegate; }
    void setDelegate(VSKSegmentedControlDelegate* delegate) { m_delegate = delegate; }

    Orientation orientation() const { return m_orientation; }
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);
    VSKSegmentedControlCell* lastSelectedCell() const { return m_lastSelectedCell; }

    QList<VSKSegmentedControlCell*> segments() const { return m_segments; }
    void cellClicked(VSKSegmentedControlCell* segment);
    qreal orientationPaddingConstraintsConstant() const;

signals:
    void actionSent();

protected:
    bool event(QEvent* event) override;

private:
    void buildSegments();
    VSKSegmentedControlCell* makeSegment(int index);

    Orientation m_orientation;
    VSKSegmentedControlDataSource* m_dataSource = nullptr;
    VSKSegmentedControlDelegate* m_delegate = nullptr;
    int m_selectedIndex = -1;
    QGridLayout* m_stack = nullptr;
    QList<VSKSegmentedControlCell*> m_segments;
    QPointer<VSKSegmentedControlCell> m_lastSelectedCell;
};
