#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <QLabel>

// The hint bubble in the middle of the selection of a scrolling capture,
// shown while the capture pauses because the pointer left the selection.
// Left out of the capture's grabs. Main thread.
class ScrollingScreenshotHelp : public QWidget
{
    Q_OBJECT
public:
    static constexpr int BubbleHeight = 64;
    static constexpr int MinimumWidth = 165;
    static constexpr int MaximumWidth = 300;

    explicit ScrollingScreenshotHelp(QWidget* parent = nullptr);

    // The bubble's frame for a selection (global coordinates) and the font
    // size of its text.
    static QRect placement(const QRect& selection, int* fontSize = nullptr);
    void placeInSelection(const QRect& selection);
    void applyHintStyle();
    void showHint();
    void hideHint();
    // Alpha straight to 0 (the window stays mapped, see-through).
    void setAlphaZero();
    bool isHintShown() const { return m_shown; }

    QLabel* textLabel() const { return m_label; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QLabel> m_label;
    bool m_shown = false;
};
