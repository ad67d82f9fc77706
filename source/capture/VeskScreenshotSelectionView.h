#pragma once

#include "capture/KivraSelectionView.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QWidget>

#include "capture/KivraSelectionViewController.h"
#include <QLabel>
class VeskScreenshotSelectionViewDelegate;

// The content of one selection overlay: dims its screen, lets the user drag a
// rectangle (shown undimmed), shows the pointer's coordinates or the
// selection's size beside the pointer, takes Return (previous area), Escape
// (cancel) and Space (window mode), carries the help HUD and the countdown of
// a delayed capture, and reports everything to its selection delegate. Its
// coordinates have their origin at the top left of its screen.
class VeskScreenshotSelectionView : public QWidget, public KivraSelectionViewDelegate
{
    Q_OBJECT
public:
    // The coordinates label: fixed height, placed so that its left edge is 8
    // points right of the pointer and its bottom edge 22 points below it.
    static constexpr int CoordinatesOffsetX = 8;
    static constexpr int CoordinatesOffsetY = 22;
    static constexpr int CoordinatesHeight = 20;

    // screenFrame: the frame of its screen in global coordinates.
    explicit VeskScreenshotSelectionView(const QRect& screenFrame, QWidget* parent = nullptr);
    ~VeskScreenshotSelectionView() override;

    void setSelectionDelegate(VeskScreenshotSelectionViewDelegate* delegate)
    {
        m_selectionDelegate = delegate;
    }
    QRect screenFrame() const { return m_screenFrame; }

    // While a screen recording runs the overlay shows no HUD; set before
    // initialising.
    void setRecordingRuns(bool runs) { m_recordingRuns = runs; }
    // The overlay chooses a recording's area: its HUD has neither the
    // screenshot settings nor the mode switch, and its previous area is the
    // last recorded one. Set before initialising.
    void setIsRecordingSelection(bool recording) { m_recordingSelection = recording; }
    // Ends the window mode that Space or the HUD's window button began: the
    // overlay takes drags and clicks again.
    void endWindowSelection() { m_rightClicked = false; }
    // Once, after the view is in its window.
    void initilizeViewWithDragEnabled(bool dragEnabled, unsigned option);
    // Without a compositing manager the overlay cannot show the screen
    // through itself: it paints this still of its screen instead (null: it
    // stays translucent). The image covers the view; it may have more pixels.
    void setBackdrop(const QImage& still);
    const QImage& backdrop() const { return m_backdrop; }

    void drawSelection(const QRectF& rect);
    void configureAsFullScreenSelection();
    void hideInfoLabel();
    void hideCoordinatesLabel();
    void updateCountdownLabel(qint64 value);
    void setCoordinatesValue(const QPointF& value);
    void setCoordinatesLabelPosition(const QPointF& pointer);
    void setCoordinatesValue(const QPointF& value, const QPointF& pointer);
    void selectWindowTapped();
    // Switches the overlay setting off and falls back to the tool's own selection.
    void disableOverlay() override;

    // KivraSelectionViewDelegate
    void didSelectActionWithAction(int action) override;
    void didChangeSelectionWithIndex(int index) override;

    QRectF selectedRect() const { return m_selectedRect; }
    bool dragEnabled() const { return m_dragEnabled; }
    unsigned selectionOption() const { return m_selectionOption; }
    bool rightClicked() const { return m_rightClicked; }
    bool chosePriorSelection() const { return m_chosePriorSelection; }
    bool scrollingCaptureInProgress() const { return m_scrollingCaptureInProgress; }
    void setScrollingCaptureInProgress(bool running) { m_scrollingCaptureInProgress = running; }
    QLabel* coordinates() const { return m_coordinates; }
    QLabel* countdownLabel() const { return m_countdownLabel; }
    KivraSelectionView* kivraSelectionView() const { return m_kivraSelectionView; }
    KivraSelectionViewController* selectionViewController() const { return m_selectionViewController; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void addHud();
    void reusePreviousArea();
    // The remembered area this overlay reuses (global), empty when none.
    QRectF previousArea() const;
    // The part of the backdrop under a rectangle of the view.
    QRectF backdropSource(const QRectF& rect) const;
    // During a countdown over a still, the selection lets the live screen through.
    void letSelectionThrough();

    QRect m_screenFrame;
    VeskScreenshotSelectionViewDelegate* m_selectionDelegate = nullptr;
    bool m_hasMoved = false;
    bool m_dragEnabled = false;
    bool m_rightClicked = false;
    bool m_chosePriorSelection = false;
    bool m_scrollingCaptureInProgress = false;
    bool m_recordingRuns = false;
    bool m_recordingSelection = false;
    unsigned m_selectionOption = 0;
    QPointer<QLabel> m_coordinates;
    QPointer<QLabel> m_countdownLabel;
    QPointer<KivraSelectionViewController> m_selectionViewController;
    QPointer<KivraSelectionView> m_kivraSelectionView;
    QRectF m_selectedRect;
    QImage m_backdrop;
};
