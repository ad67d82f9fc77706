/*
 * Shows the camera's frames in a small round window that the user can drag and that returns to its
 * stored place. Frames go from the owned CameraFrameSource through frameReady to the BubbleWidget,
 * which keeps the latest one and repaints. ensureWindow makes the window when a call first needs
 * it; stopCameraRunning hides it and clears the picture but keeps the window for the next preview.
 * Set the confinement before setInitialCameraPosition, which takes both the stored place and the
 * limits from it.
 */
#include "recordings/control/VeskCameraRecordingFloatingWindowController.h"

#include "foundation/VeskPreferences.h"
#include "platform/Log.h"
#include "recordings/control/CameraDevices.h"
#include "recordings/control/CameraFrameSource.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

// The bubble's window: the latest frame, cut to a circle and mirrored like a
// mirror, or a dark disc until the first frame; dragged by the mouse.
class VeskCameraRecordingFloatingWindowController::BubbleWidget : public QWidget
{
public:
    explicit BubbleWidget(VeskCameraRecordingFloatingWindowController* owner)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus),
          m_owner(owner)
    {
        // Showing the bubble must not take activation away from the program in use.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setWindowTitle(QStringLiteral("Kivra Camera"));
        setObjectName(QStringLiteral("VeskCameraBubble"));
    }

    void setFrame(const QImage& frame)
    {
        m_frame = frame;
        update();
    }
    const QImage& frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Painted before the clip is set, so the corners outside the circle keep this colour.
        painter.fillRect(rect(), QColor(40, 40, 40));
        QPainterPath circle;
        // One pixel of inset keeps the smoothed edge of the circle inside the widget.
        circle.addEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        painter.setClipPath(circle);
        if (m_frame.isNull()) {
            painter.fillRect(rect(), QColor(20, 20, 20));
            return;
        }
        // Fill the square with the frame's centre.
        const QSize scaled = m_frame.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        // The part that sticks out is split evenly between both sides: a 640x480 frame in a 204
        // point bubble scales to 272x204 and starts at x = -34.
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        painter.drawImage(target, m_frame);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Where the bubble was grabbed, measured from its corner, so it does not jump to the
        // pointer when the drag begins.
        m_dragOffset = event->globalPosition().toPoint() - pos();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (event->buttons() & Qt::LeftButton)
            move(event->globalPosition().toPoint() - m_dragOffset);
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        // The drag itself is not limited; the bubble is pulled back on release, before its place
        // is stored. Places for the full screen and for a confinement rectangle are told apart by
        // the flag.
        m_owner->fixPosition();
        VeskPreferences::setLastCameraFloatingPosition(QPointF(pos()), m_owner->m_confinement.isEmpty());
    }

private:
    VeskCameraRecordingFloatingWindowController* m_owner;
    QImage m_frame;
    QPoint m_dragOffset;
};

VeskCameraRecordingFloatingWindowController& VeskCameraRecordingFloatingWindowController::shared()
{
    static auto* controller = new VeskCameraRecordingFloatingWindowController(qApp);
    return *controller;
}

VeskCameraRecordingFloatingWindowController::VeskCameraRecordingFloatingWindowController(QObject* parent)
    : QObject(parent), m_source(std::make_unique<CameraFrameSource>())
{
    connect(m_source.get(), &CameraFrameSource::frameReady, this, [this](const QImage& frame) {
        // Without a window the frame is dropped and frameShown is not emitted.
        if (m_window) {
            m_window->setFrame(frame);
            emit frameShown();
        }
    });
    connect(m_source.get(), &CameraFrameSource::failed, this, [this](const QString& message) {
        Log::error(QStringLiteral("[camera bubble] ") + message);
        emit cameraFailed(message);
    });
    // The bubble is a widget: it goes while the application still stands,
    // not after it with this controller (a child of the application).
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            m_source->stop();
            m_window.reset();
        });
}

VeskCameraRecordingFloatingWindowController::~VeskCameraRecordingFloatingWindowController()
{
    m_source->stop();
}

void VeskCameraRecordingFloatingWindowController::ensureWindow()
{
    if (m_window)
        return;
    m_window = std::make_unique<BubbleWidget>(this);
    const int side = sideForSizeIndex(VeskPreferences::getPIPSize());
    m_window->resize(side, side);
}

QWidget* VeskCameraRecordingFloatingWindowController::window() const
{
    // The window is made on demand even through this const getter, so the result is not null; the
    // controller keeps ownership.
    const_cast<VeskCameraRecordingFloatingWindowController*>(this)->ensureWindow();
    return m_window.get();
}

std::optional<CaptureDevice> VeskCameraRecordingFloatingWindowController::defaultCameraDevice()
{
    return CameraDevices::defaultCamera();
}

int VeskCameraRecordingFloatingWindowController::sideForSizeIndex(int index)
{
    switch (index) {
    case 2:
        return 272;
    case 3:
        return 340;
    case 4:
        return 204;
    case 5:
        return 500;
    default:
        return 204;
    }
}

void VeskCameraRecordingFloatingWindowController::windowLevelPreviewBelow()
{
    // Stay on top of other programs; the recording controls are raised after it.
    ensureWindow();
    // Qt hides a window whose flags change until it is shown again. The constructor has already
    // set this flag, so a visible bubble stays visible.
    m_window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void VeskCameraRecordingFloatingWindowController::setConfinementRect(const QRect& rect, QScreen* screen)
{
    // Only stores the limits; the bubble moves at the next setInitialCameraPosition or
    // fixPosition.
    m_confinement = rect;
    m_screen = screen;
}

QRect VeskCameraRecordingFloatingWindowController::confinementRect() const
{
    return m_confinement;
}

QRect VeskCameraRecordingFloatingWindowController::confinementArea() const
{
    if (!m_confinement.isEmpty())
        return m_confinement;
    // The QPointer turns null when its screen is removed, and the primary screen takes over; the
    // fixed rectangle serves when there is no screen at all.
    QScreen* screen = m_screen ? m_screen.data() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

void VeskCameraRecordingFloatingWindowController::resizeViewWithSize(int sizeIndex)
{
    ensureWindow();
    const int side = sideForSizeIndex(sizeIndex == 0 ? 2 : sizeIndex);
    // The top-left corner stays where it is, so a larger bubble can reach past its confinement
    // until fixPosition runs.
    m_window->resize(side, side);
}

void VeskCameraRecordingFloatingWindowController::setInitialCameraPosition()
{
    ensureWindow();
    const bool fullScreen = m_confinement.isEmpty();
    const QRect area = confinementArea();
    if (VeskPreferences::hasLastCameraFloatingPositionForFullScreen(fullScreen)) {
        m_window->move(VeskPreferences::lastCameraFloatingPositionForFullScreen(fullScreen).toPoint());
    } else {
        // QRect::bottom() is the last row inside, hence the + 1. On a 1920x1080 area at the
        // origin, a 204 point bubble goes to x = 72, y = 1080 - 72 - 204 = 804.
        m_window->move(area.left() + InitialMargin, area.bottom() + 1 - InitialMargin - m_window->height());
    }
    // A stored place may lie outside the present area, for example after a change of screen.
    fixPosition();
}

void VeskCameraRecordingFloatingWindowController::fixPosition()
{
    ensureWindow();
    const QRect area = confinementArea();
    QPoint origin = m_window->pos();
    // In an area 1920 wide from 0, a 204 point bubble may have x from 0 to 1716. The inner max
    // covers a bubble larger than the area: std::clamp needs its upper limit not to be below the
    // lower one, and the bubble then sits at the left or top edge.
    origin.setX(
        std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() + 1 - m_window->width())));
    origin.setY(
        std::clamp(origin.y(), area.top(), std::max(area.top(), area.bottom() + 1 - m_window->height())));
    m_window->move(origin);
}

QPointF VeskCameraRecordingFloatingWindowController::cameraPosition() const
{
    return m_window ? QPointF(m_window->pos()) : QPointF();
}

void VeskCameraRecordingFloatingWindowController::startPreview()
{
    ensureWindow();
    // A camera chosen earlier may have been unplugged, so it is looked up again and replaced by
    // the default one if it is gone.
    if (!m_device || !CameraDevices::camera(m_device->uniqueId))
        m_device = defaultCameraDevice();
    if (!m_device) {
        Log::info(QStringLiteral("[camera bubble] no camera to preview"));
        emit cameraFailed(QStringLiteral("No camera is connected."));
        return;
    }
    // A source already running on this camera is left alone, so calling this again does not
    // restart it.
    if (!m_source->isRunning() || m_source->cameraId() != m_device->uniqueId)
        m_source->start(m_device->uniqueId);
    m_window->show();
    m_window->raise();
}

void VeskCameraRecordingFloatingWindowController::stopCameraRunning()
{
    m_source->stop();
    if (m_window) {
        m_window->hide();
        // Without this the next preview would open with the last picture of the old one instead of
        // the dark disc.
        m_window->setFrame({});
    }
}

void VeskCameraRecordingFloatingWindowController::changeCameraWithDevice(const CaptureDevice& device)
{
    m_device = device;
    // Switches a running preview at once; otherwise the device is only stored and startPreview
    // opens it.
    if (m_source->isRunning() && m_source->cameraId() != device.uniqueId)
        m_source->start(device.uniqueId);
}

bool VeskCameraRecordingFloatingWindowController::isCameraRunning() const
{
    return m_source->isRunning();
}

QImage VeskCameraRecordingFloatingWindowController::lastFrame() const
{
    // The picture held by the bubble, so it is null after stopCameraRunning.
    return m_window ? m_window->frame() : QImage();
}
