#pragma once

#include "recordings/MediaTime.h"
#include "recordings/control/CameraDevices.h"

#include <QImage>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Reads one camera on a thread of its own: opens its input, decodes every
// frame and converts it to a 32-bit image. The latest frame goes to the main
// thread as frameReady; the frame tap (when set) gets every frame on the
// reading thread with its time on the monotonic clock. A camera that fails to
// open or stops delivering reports failed once. Every wait is time-limited:
// stop() gives up on a hung device after StopTimeoutMs.
class CameraFrameSource : public QObject
{
    Q_OBJECT
public:
    using FrameTap = std::function<void(const QImage& frame, MediaTime time)>;
    static constexpr int OpenTimeoutMs = 5000;
    static constexpr int ReadTimeoutMs = 5000;
    static constexpr int StopTimeoutMs = 3000;

    explicit CameraFrameSource(QObject* parent = nullptr);
    ~CameraFrameSource() override;

    // Starts reading the camera; false (with failed queued) when it is not listed.
    bool start(const QString& cameraId);
    void stop();
    bool isRunning() const { return m_running.load(); }
    QString cameraId() const { return m_cameraId; }
    QImage lastFrame() const;
    qint64 framesRead() const;
    void setFrameTap(FrameTap tap);

signals:
    void frameReady(const QImage& frame);
    void failed(const QString& message);

private:
    struct Shared;
    void run(std::shared_ptr<Shared> shared, CameraDevices::Input input);

    QString m_cameraId;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
};
