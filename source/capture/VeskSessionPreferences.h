#pragma once

#include <QPointer>
#include <QRectF>

#include <QScreen>
class QWidget;

// The last selections of this run, kept in memory only: the last screenshot
// capture rectangle (global coordinates, origin at the top left of the first
// screen), the last recording selection and its screen, and two flags of the
// last recording. Shared with screen recording. Main thread.
class VeskSessionPreferences
{
public:
    static VeskSessionPreferences& sessionPreferences();

    // Both rectangles to zero and no screen; the two flags keep their values.
    void clear();

    // The screen of the view's window; with a recording selection (a view
    // that carries the "recordingSelectionRect" property) also its rectangle.
    void setLastScreenSelection(const QWidget* selectionView);
    void setLastScreen(QScreen* screen) { m_lastSelectionScreen = screen; }
    void setRectForLastVideoScreenSelect(const QRectF& rect) { m_lastSelectionRectVideo = rect; }
    void setRectForLastImageScreenSelect(const QRectF& rect) { m_lastSelectionRectImage = rect; }
    QRectF getLastVideoSelectionRect() const { return m_lastSelectionRectVideo; }
    QRectF getLastImageSelectionRect() const { return m_lastSelectionRectImage; }
    QScreen* getLastSelectionScreen() const { return m_lastSelectionScreen; }

    bool isSelectRegionLastRecording() const { return m_isSelectRegionLastRecording; }
    void setIsSelectRegionLastRecording(bool on) { m_isSelectRegionLastRecording = on; }
    bool isCamOnlyLastRecording() const { return m_isCamOnlyLastRecording; }
    void setIsCamOnlyLastRecording(bool on) { m_isCamOnlyLastRecording = on; }

private:
    VeskSessionPreferences() = default;

    bool m_isSelectRegionLastRecording = false;
    bool m_isCamOnlyLastRecording = false;
    QPointer<QScreen> m_lastSelectionScreen;
    QRectF m_lastSelectionRectVideo;
    QRectF m_lastSelectionRectImage;
};
