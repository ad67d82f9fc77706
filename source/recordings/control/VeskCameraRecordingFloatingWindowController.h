#pragma once

#include "platform/desktop/CaptureDevice.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>
#include <optional>

class CameraFrameSource;
class QScreen;

// The camera bubble: a square frameless window that stays on top, takes no
// focus and draws the camera's latest frame cut to a circle. It is confined
// to a rectangle of a screen (the whole screen when the rectangle is empty),
// remembers where the user put it and can be dragged. One shared instance.
// Main thread.
class VeskCameraRecordingFloatingWindowController : public QObject
{
    Q_OBJECT
public:
    static constexpr int InitialMargin = 72;

    static VeskCameraRecordingFloatingWindowController& shared();
    explicit VeskCameraRecordingFloatingWindowController(QObject* parent = nullptr);
    ~VeskCameraRecordingFloatingWindowController() override;

    QWidget* window() const;
    // The first camera; none without one.
    static std::optional<CaptureDevice> defaultCameraDevice();
    // Side of the bubble, in points, for a stored size index (2: 272, 3: 340,
    // 4: 204, 5: 500, anything else 204).
    static int sideForSizeIndex(int index);

    // Keeps the bubble below the recording controls.
    void windowLevelPreviewBelow();
    void setConfinementRect(const QRect& rect, QScreen* screen);
    QRect confinementRect() const;
    // Size index 2..5; 0 counts as 2.
    void resizeViewWithSize(int sizeIndex);
    // The stored place for the confinement, else the bottom-left corner inset by InitialMargin.
    void setInitialCameraPosition();
    // Pulls the bubble back inside its confinement.
    void fixPosition();
    QPointF cameraPosition() const;

    void startPreview();
    void stopCameraRunning();
    void changeCameraWithDevice(const CaptureDevice& device);
    std::optional<CaptureDevice> currentDevice() const { return m_device; }
    bool isCameraRunning() const;
    QImage lastFrame() const;
    CameraFrameSource* frameSource() const { return m_source.get(); }

signals:
    void frameShown();
    void cameraFailed(const QString& message);

private:
    class BubbleWidget;
    void ensureWindow();
    QRect confinementArea() const;

    std::unique_ptr<BubbleWidget> m_window;
    std::unique_ptr<CameraFrameSource> m_source;
    std::optional<CaptureDevice> m_device;
    QRect m_confinement;
    QPointer<QScreen> m_screen;
};
