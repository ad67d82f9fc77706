#pragma once

#include "capture/VeskScreenshotSelectionViewDelegate.h"

#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <optional>

class QPushButton;
class VeskScreenshotSelectionView;

// The area-selection window of a screen recording: a frameless stay-on-top
// window over one screen, at least 300 × 300, carrying the screenshot
// selection view with its HUD (as a recording selection: key hints, previous
// area, window and cancel). The user drags the area (its size shows beside
// the pointer), takes the previous one, or picks a window (Space or the HUD's
// window button, then a click on the window); the Record button under the
// area (or Return) starts, Escape cancels. Once recording it draws only a
// frame around the area and is X-shaped to that frame, so the screen under it
// shows (and is recorded) without a compositor and clicks reach the windows
// below. Main thread.
class VeskRecordScreenWindow : public QWidget, public VeskScreenshotSelectionViewDelegate
{
    Q_OBJECT
public:
    static constexpr int frameWidth = 2;

    // screen: the screen to cover (null: the one under the pointer).
    explicit VeskRecordScreenWindow(QScreen* screen, QWidget* parent = nullptr);
    ~VeskRecordScreenWindow() override;

    QScreen* recordingScreen() const { return m_screen; }
    VeskScreenshotSelectionView* selectionView() const { return m_selectionView; }
    // Starts the recording of the chosen area; shown under it while choosing.
    QPushButton* recordButton() const { return m_recordButton; }
    // The chosen area in global coordinates; empty before a choice.
    QRect selectionRect() const { return m_selection; }
    void setSelectionRect(const QRect& globalRect);
    // The whole screen is the area.
    void selectWholeScreen();
    bool isFullScreenSelection() const { return m_fullScreen; }

    // Selecting (HUD, dimmed outside the area) or recording (frame only,
    // shaped, click-through).
    void setRecordingMode(bool recording);
    bool isRecordingMode() const { return m_recordingMode; }
    // Between the window mode's start and the click that picks a window.
    bool isPickingWindow() const { return m_pickingWindow; }
    // Takes the window under a global point as the area and leaves the window
    // mode; without a window there it stays in the mode.
    void pickWindowAt(const QPoint& global);

    // VeskScreenshotSelectionViewDelegate
    void selectionViewDidStartSelection(VeskScreenshotSelectionView* view, const QPointF& point) override;
    void selectionViewDidChangeSelection(VeskScreenshotSelectionView* view, const QPointF& point) override;
    void selectionViewDidEndSelection(VeskScreenshotSelectionView* view, const QPointF& point) override;
    void selectionViewDidSelectWholeArea(VeskScreenshotSelectionView* view) override;
    void selectionViewDidChooseToReselect(VeskScreenshotSelectionView* view, const QRectF& rect) override;
    void didChooseToSelectWindow(VeskScreenshotSelectionView* view) override;
    void didChangeOption(int segment) override;
    void closeSelectionViewWithKeyDown(bool keyDown) override;

signals:
    // The user finished choosing an area (Return, a drag that ended, the whole screen).
    void selectionChosen(const QRect& globalRect);
    // Escape or close while selecting.
    void selectionCancelled();
    // The area moved or was resized (global).
    void confinementChanged(const QRect& globalRect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyShape();
    void placeRecordButton();
    void initialiseSelectionView();
    QRect localSelection() const;
    // The HUD shows while choosing, but not during a drag or a window pick.
    void showHud(bool show);
    void logHudControls() const;
    // The ordinary window of another program under a global point.
    std::optional<QRect> windowAt(const QPoint& global) const;
    // In the window mode: the window under the point shows undimmed.
    void highlightWindowAt(const QPoint& global);

    QPointer<QScreen> m_screen;
    VeskScreenshotSelectionView* m_selectionView = nullptr;
    QPushButton* m_recordButton = nullptr;
    QRect m_selection;
    QPointF m_dragStart;
    bool m_fullScreen = false;
    bool m_recordingMode = false;
    bool m_selectionInitialised = false;
    bool m_pickingWindow = false;
    // The windows on screen when the window mode began, frontmost first.
    QList<QRect> m_windows;
};
