#pragma once

#include "platform/desktop/CaptureDevice.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

class QScreen;
class QVBoxLayout;
class VeskRecordingControlPanel;
class VeskRecordingControlPanelViewDelegate;

// The windows that hold the floating recording controls: a transparent
// full-screen recording window over the recorded screen (drawn as nothing and
// letting every click through) and, as its child, the small panel window with
// the control panel and, while drawing, the drawing tool panel. The panel
// window floats on top without taking the focus, moves by dragging its
// background, follows the recording window and, while it is that window's
// child and saving is not suppressed, stores its frame and screen in the
// settings whenever it moves ("RecordingScreenWindowFrame"/"RecordingScreen"
// for full screen, "…Region" for a region). It is placed at the saved frame,
// else at the default place for full screen or region. Main thread only.
class VeskRecordingScreenWindowController : public QObject
{
    Q_OBJECT

public:
    static constexpr int minimumPanelWindowWidth = 394;
    // Gap between the default place and the screen's (or region's) edge.
    static constexpr int DefaultEdgeGap = 40;

    // The recording window covers the frame (global coordinates).
    explicit VeskRecordingScreenWindowController(const QRect& frame, bool fullScreen = true,
                                                 QObject* parent = nullptr);
    ~VeskRecordingScreenWindowController() override;

    // The transparent recording window and the panel window, its child.
    QWidget* window() const { return m_window; }
    QWidget* panelWindow() const { return m_panelWindow; }
    QScreen* screen() const;

    bool isFullScreen() const { return m_fullScreen; }
    void setIsFullScreen(bool fullScreen) { m_fullScreen = fullScreen; }
    // The recorded region (global coordinates) of a region recording.
    QRect regionRect() const { return m_region; }
    void setRegionRect(const QRect& region) { m_region = region; }

    void showWindow();
    void hideWindow();
    void close();
    bool isVisible() const;

    // Puts the control panel into the panel window and places that window:
    // at the frame when one is given (not empty), else at the saved frame or
    // the default place.
    void addRecordingPanelView(VeskRecordingControlPanel* panel, const QRect& frame = {});
    VeskRecordingControlPanel* recordingPanelView() const;
    void placePanelWindow();
    void movePanelToFullScreenDefaultPosition();
    void movePanelToRegionDefaultPosition();
    // The default places of a panel window of that size.
    QRect defaultFullScreenFrame(const QSize& size) const;
    QRect defaultRegionFrame(const QSize& size) const;

    // The drawing tool panel below the controls when the screen has room
    // below, else above; the panel window grows and shrinks by its height.
    void addAnnotationsView(QWidget* toolPanel);
    void removeAnnotationsView();
    QWidget* annotationsView() const { return m_annotationsView; }
    bool annotationsBelow() const { return m_annotationsBelow; }

    // While set, moves of the panel window are not stored.
    void setSavingSuppressed(bool suppressed) { m_savingSuppressed = suppressed; }
    bool isSavingSuppressed() const { return m_savingSuppressed; }
    // Whether the panel window is the recording window's child now.
    bool panelWindowIsChild() const;

    // Lays the panel window out around its contents, never narrower than
    // minimumPanelWindowWidth, keeping its top-left corner.
    void layoutPanelWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Deletes the recording and panel windows (at quit or destruction).
    void releaseWindows();
    void savePanelFrame();
    // The panel window is on the screen while the recording window is and
    // the panel in it is not hidden.
    void followPanelVisibility();
    void updatePanelShape();

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_panelWindow;
    QVBoxLayout* m_panelLayout = nullptr;
    QPointer<VeskRecordingControlPanel> m_panel;
    QPointer<QWidget> m_annotationsView;
    bool m_annotationsBelow = true;
    bool m_fullScreen = true;
    QRect m_region;
    bool m_savingSuppressed = false;
    bool m_placing = false;
    std::optional<QPoint> m_placedPosition;
};
