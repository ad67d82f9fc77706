#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QPushButton;

// The HUD's three-way mode switch: " Screenshot", " Delayed Screenshot" and
// " Scrolling screenshot". Setting the index only highlights; a click
// highlights and tells (segmentChosen), also for the segment already shown.
class SegmentControlView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Height = 50;
    static constexpr int Width = 765;

    explicit SegmentControlView(QWidget* parent = nullptr);

    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);
    const QList<QPushButton*>& buttons() const { return m_buttons; }
    // The option of the screenshot controller that a segment selects.
    static unsigned optionForSegment(int index);

Q_SIGNALS:
    void segmentChosen(int index);

private:
    void buttonClicked(int index);
    void applyHighlight();

    QList<QPushButton*> m_buttons;
    int m_selectedIndex = 0;
};
