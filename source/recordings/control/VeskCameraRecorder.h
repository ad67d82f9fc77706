#pragma once

#include "platform/desktop/CaptureDevice.h"
#include "recordings/MediaTime.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AudioRecordStream;
class CameraFrameSource;
class MovieWriter;
class MovieWriterInput;

// Records the camera and the microphone into a QuickTime movie in the
// recording folder, then hands the movie to the MP4 export and the result to
// the upload. States: 0 idle, 1 ready (camera configured), 2 recording,
// 3 paused, 4 finishing (writing, converting, uploading). Paused time is left
// out of the movie. A camera or microphone that vanishes, or a movie that
// cannot be written, stops the recording with a clear message. Main thread.
class VeskCameraRecorder : public QObject
{
    Q_OBJECT
public:
    enum State : int
    {
        Idle = 0,
        Ready = 1,
        Recording = 2,
        Paused = 3,
        Finishing = 4
    };
    static constexpr int FrameRate = 30;
    static constexpr int MicrophoneReadyTimeoutMs = 3000;

    // What the finished movie is handed to; the defaults run the MP4 export
    // and VeskUploadController::uploadRecording.
    struct Hooks
    {
        std::function<void(const QUrl& movie, std::function<void(const QUrl&)> done)> convert;
        std::function<void(const QUrl& file)> upload;
        std::function<void()> hideNotesWindow;
        std::function<void(const QString& title, const QString& text)> showError;
    };
    static Hooks& hooks();

    explicit VeskCameraRecorder(QObject* parent = nullptr);
    ~VeskCameraRecorder() override;

    int state() const { return m_state; }
    void configure(const CaptureDevice& camera, const std::optional<CaptureDevice>& microphone);
    void changeMicrophone(const std::optional<CaptureDevice>& microphone);
    std::optional<CaptureDevice> camera() const { return m_camera; }
    std::optional<CaptureDevice> microphone() const { return m_microphone; }
    // The frames: when given, the recorder uses this running source (the
    // window's preview) instead of opening the camera itself.
    void setFrameSource(CameraFrameSource* source);

    // False with a message (errorMessage) when the recording cannot start.
    bool startRecording();
    void pauseRecording();
    void resumeRecording();
    // Finishes the movie (cancelled: deletes it, nothing is uploaded). sender
    // names the event source of the finish.
    void stopRecording(bool cancelled, const QString& sender);
    QString errorMessage() const { return m_error; }
    // While muted the movie keeps its sound track, silent. Kept across
    // recordings of this recorder.
    void setMicrophoneMuted(bool muted);
    bool isMicrophoneMuted() const { return m_microphoneMuted; }
    QString moviePath() const { return m_moviePath; }
    // Seconds recorded, pauses left out.
    double recordedSeconds() const;

signals:
    void stateChanged(int state);
    // The movie is written (empty path when it failed or was cancelled).
    void movieFinished(const QString& path);
    void failed(const QString& message);

private:
    struct Session;
    void setState(int state);
    void fail(const QString& message);

    int m_state = Idle;
    bool m_microphoneMuted = false;
    std::optional<CaptureDevice> m_camera;
    std::optional<CaptureDevice> m_microphone;
    CameraFrameSource* m_external = nullptr;
    std::unique_ptr<CameraFrameSource> m_ownSource;
    std::shared_ptr<Session> m_session;
    QString m_error;
    QString m_moviePath;
    QMetaObject::Connection m_sourceFailure;
};
