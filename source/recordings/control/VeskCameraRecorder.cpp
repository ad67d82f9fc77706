/*
 * Writes camera frames and microphone sound into a .mov file and passes the result on for
 * conversion and upload. startRecording builds a Session and puts taps on the frame source and the
 * microphone; the taps append through the session, while the recorder steers it by flags set under
 * the session's lock. stopRecording removes the frame tap and stops the microphone before it
 * finishes or cancels the writer. The completion steps are queued to the application's thread and
 * reach the recorder through a QPointer, since it may be gone by then. configure must come before
 * the first start, and a later start needs the state to be Ready again.
 */
#include "recordings/control/VeskCameraRecorder.h"

#include "foundation/VeskPath.h"
#include "platform/Log.h"
#include "platform/desktop/AudioRecordStream.h"
#include "recordings/CaptureStream.h"
#include "recordings/KivraMediaDetectionManager.h"
#include "recordings/MovieWriter.h"
#include "recordings/MovieWriterInput.h"
#include "recordings/SCContext.h"
#include "recordings/control/CameraFrameSource.h"
#include "upload/VeskUploadController.h"
#include "video/VeskConvertMovToMP4Manager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QStorageInfo>
#include <QThread>

#include <mutex>

// One recording: the writer, its inputs, the microphone stream and the time
// offsets. The camera and microphone threads append through it.
struct VeskCameraRecorder::Session
{
    std::shared_ptr<MovieWriter> writer;
    std::shared_ptr<MovieWriterInput> video;
    // Null when the recording has no microphone, as is the stream below.
    std::shared_ptr<MovieWriterInput> audio;
    std::shared_ptr<AudioRecordStream> microphone;
    // Not recursive: appendFrame and appendAudio call movieTime first and take the lock again only
    // after that call has released it.
    std::mutex lock;
    bool paused = false;
    bool muted = false;
    bool ended = false;
    bool sessionStarted = false;
    // Capture time of the first frame, which opens the writer's session.
    MediaTime start;
    MediaTime pausedAt;
    // Sum of the pauses already ended, in microseconds; taken off the time of each later buffer.
    qint64 pausedTotalUs = 0;
    // Distance of the last accepted frame from start, pauses left out; recordedSeconds reports it.
    qint64 lastVideoUs = 0;

    // The time in the movie of a buffer taken at `time`; none while paused or
    // before the first frame.
    std::optional<MediaTime> movieTime(MediaTime time, bool isVideo)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (ended || paused)
            return std::nullopt;
        // Only a video frame opens the session, so sound that arrives before the first picture is
        // dropped.
        if (!sessionStarted) {
            if (!isVideo)
                return std::nullopt;
            sessionStarted = true;
            start = time;
            writer->startSessionAtSourceTime(time);
        }
        // Closes the gaps left by pauses: with a start at 10 s and one pause of 4 s, a frame taken
        // at 20 s gets 16 s, which is 6 s into the movie.
        const qint64 us = time.microseconds() - pausedTotalUs;
        // Sound can be delivered after the first frame yet have been taken before it; such a
        // buffer would lie ahead of the session's start.
        if (us < start.microseconds())
            return std::nullopt;
        return MediaTime::fromMicroseconds(us);
    }

    void appendFrame(const QImage& frame, MediaTime time)
    {
        const std::optional<MediaTime> at = movieTime(time, true);
        if (!at || !video->isReadyForMoreMediaData())
            return;
        SampleBuffer buffer;
        buffer.type = SampleType::Screen;
        buffer.presentationTime = *at;
        buffer.duration = MediaTime{1, FrameRate};
        buffer.frameStatus = FrameStatus::Complete;
        // Gives the writer one pixel layout whatever format the camera delivers; the size and
        // stride below must come from this converted image, not from the frame.
        const QImage image =
            frame.format() == QImage::Format_RGB32 ? frame : frame.convertToFormat(QImage::Format_RGB32);
        buffer.width = image.width();
        buffer.height = image.height();
        buffer.stride = int(image.bytesPerLine());
        // QByteArray copies the bytes here, so the buffer stays valid after the image is gone at
        // the end of this call.
        buffer.pixels = std::make_shared<const QByteArray>(reinterpret_cast<const char*>(image.constBits()),
                                                           image.sizeInBytes());
        // Counts only frames the input accepted, so recordedSeconds does not run ahead of the
        // written picture. The time already has the pauses taken off.
        if (video->appendSampleBuffer(buffer)) {
            std::lock_guard<std::mutex> guard(lock);
            lastVideoUs = at->microseconds() - start.microseconds();
        }
    }

    void appendAudio(const AudioChunk& chunk)
    {
        SampleBuffer buffer = sampleBufferFromChunk(chunk, SampleType::Microphone);
        const std::optional<MediaTime> at = movieTime(buffer.presentationTime, false);
        if (!at || !audio)
            return;
        buffer.presentationTime = *at;
        bool silent = false;
        {
            // The flag is copied out so that the lock is not held while the sound is cleared and
            // appended.
            std::lock_guard<std::mutex> guard(lock);
            silent = muted;
        }
        // Muted: the sound track goes on, with silence.
        if (silent)
            buffer.audio.fill(0);
        audio->appendSampleBuffer(buffer);
    }
};

VeskCameraRecorder::Hooks& VeskCameraRecorder::hooks()
{
    static Hooks hooks{
        [](const QUrl& movie, std::function<void(const QUrl&)> done) {
            // The manager keeps itself alive until its completion has run.
            auto manager = std::make_shared<VeskConvertMovToMP4Manager>();
            manager->processVideo(movie, [manager, done](const QUrl& file) mutable {
                // Both calls are queued in this order, so done runs on the application's thread,
                // and the reference held by the second call keeps the manager alive until done has
                // returned.
                QMetaObject::invokeMethod(
                    qApp, [done, file] { done(file); }, Qt::QueuedConnection);
                QMetaObject::invokeMethod(
                    qApp, [manager]() mutable { manager.reset(); }, Qt::QueuedConnection);
            });
        },
        [](const QUrl& file) { VeskUploadController::sharedController().uploadRecording(file); }, [] {},
        [](const QString& title, const QString& text) {
            Log::error(QStringLiteral("[camera recording] %1: %2").arg(title, text));
        }};
    return hooks;
}

VeskCameraRecorder::VeskCameraRecorder(QObject* parent) : QObject(parent) {}

VeskCameraRecorder::~VeskCameraRecorder()
{
    // A recorder destroyed in the middle of a recording cancels it: the unfinished file is deleted
    // and nothing is converted or uploaded.
    if (m_state == Recording || m_state == Paused)
        stopRecording(true, QString());
}

void VeskCameraRecorder::setState(int state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void VeskCameraRecorder::configure(const CaptureDevice& camera,
                                   const std::optional<CaptureDevice>& microphone)
{
    m_camera = camera;
    m_microphone = microphone;
    // Only Idle moves on to Ready. In the other states the devices are just stored, and a running
    // recording keeps the ones it was started with.
    if (m_state == Idle)
        setState(Ready);
}

void VeskCameraRecorder::changeMicrophone(const std::optional<CaptureDevice>& microphone)
{
    m_microphone = microphone;
}

void VeskCameraRecorder::setFrameSource(CameraFrameSource* source)
{
    // Neither owned nor watched: the source must stay valid for as long as this recorder may use
    // it.
    m_external = source;
}

void VeskCameraRecorder::fail(const QString& message)
{
    // Leaves the state alone: after a failed start it is still Ready, so the user can try again,
    // and a caller that is recording must stop first.
    m_error = message;
    Log::error(QStringLiteral("[camera recording] ") + message);
    hooks().showError(QStringLiteral("Camera Recording Failed"), message);
    emit failed(message);
}

bool VeskCameraRecorder::startRecording()
{
    // A start in the wrong state only sets the message; unlike the failures below it shows no
    // error and emits no failed signal.
    if (m_state != Ready) {
        m_error = QStringLiteral("The camera recording is not ready.");
        return false;
    }
    m_error.clear();
    if (!m_camera) {
        fail(QStringLiteral("No camera is connected."));
        return false;
    }
    CameraFrameSource* source = m_external;
    // The given source is used only if it is already running on the configured camera; otherwise
    // the recorder opens that camera itself and owns the source until the stop.
    if (!source || !source->isRunning() || source->cameraId() != m_camera->uniqueId) {
        m_ownSource = std::make_unique<CameraFrameSource>();
        if (!m_ownSource->start(m_camera->uniqueId)) {
            m_ownSource.reset();
            fail(QStringLiteral("The camera \"%1\" is not connected any more.").arg(m_camera->localizedName));
            return false;
        }
        source = m_ownSource.get();
    }
    // The picture's size decides the movie's; wait a moment for a first frame.
    QImage first = source->lastFrame();
    // Waits at most 50 times 20 ms, about one second, and blocks the calling thread meanwhile. It
    // ends early if the source stops running.
    for (int i = 0; first.isNull() && i < 50 && source->isRunning(); ++i) {
        QThread::msleep(20);
        first = source->lastFrame();
    }
    if (first.isNull()) {
        fail(QStringLiteral("The camera \"%1\" gives no picture.").arg(m_camera->localizedName));
        m_ownSource.reset();
        return false;
    }

    const QString folder = VeskPath::tempRecordingDirectory();
    // A name no other recording holds: a restart may come within the second.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"));
    const QString path = SCContext::reserveFilePath(
        QDir(folder).filePath(QStringLiteral("Camera Recording %1").arg(stamp)), QStringLiteral(".mov"));
    QString error;
    auto session = std::make_shared<Session>();
    session->writer = MovieWriter::make(path, MovieWriter::FileType::quickTimeMovie, &error);
    if (!session->writer) {
        QFile::remove(path); // the name taken above, still empty
        const QStorageInfo storage(folder);
        // Less than 16 MiB free on the folder's volume is reported as a full disk; otherwise the
        // writer's own error is shown.
        fail(storage.isValid() && storage.bytesAvailable() < 16 * 1024 * 1024
                 ? QStringLiteral("The disk is full: the recording cannot be written.")
                 : QStringLiteral("The recording cannot be written: %1").arg(error));
        m_ownSource.reset();
        return false;
    }
    MovieWriterInput::Settings video;
    video.type = MovieWriterInput::MediaType::Video;
    // Clearing the lowest bit makes both sides even, so 641 becomes 640; the common 4:2:0 video
    // formats need even sizes.
    video.width = first.width() & ~1;
    video.height = first.height() & ~1;
    video.averageBitRate = 2500000;
    video.expectedSourceFrameRate = FrameRate;
    video.maxKeyFrameInterval = FrameRate;
    session->video = std::make_shared<MovieWriterInput>(video);
    session->writer->addInput(session->video);

    if (m_microphone) {
        AudioStreamFormat requested;
        requested.sampleRate = 48000;
        requested.channels = 1;
        session->microphone = std::make_shared<AudioRecordStream>(m_microphone->uniqueId, requested);
        // Blocks for up to MicrophoneReadyTimeoutMs. A chosen microphone that does not answer
        // fails the whole start, instead of leaving a movie without sound.
        if (!session->microphone->waitUntilReady(MicrophoneReadyTimeoutMs)) {
            session->writer->cancelWriting();
            m_ownSource.reset();
            fail(QStringLiteral("The microphone \"%1\" cannot be recorded: it is missing or the sound server "
                                "does not answer.")
                     .arg(m_microphone->localizedName));
            return false;
        }
        const AudioStreamFormat format = session->microphone->inputFormat();
        MovieWriterInput::Settings audio;
        audio.type = MovieWriterInput::MediaType::Audio;
        audio.sampleRate = 44100;
        // Follows the format the stream really has, not the one asked for above: one channel stays
        // mono, two or more give a stereo track.
        audio.channels = format.channels >= 2 ? 2 : 1;
        session->audio = std::make_shared<MovieWriterInput>(audio);
        session->writer->addInput(session->audio);
    }
    // Both inputs are added by now, and the taps are installed only after this succeeds, so no
    // buffer reaches a writer that has not started.
    if (!session->writer->startWriting()) {
        const auto writerError = session->writer->error();
        session->writer->cancelWriting();
        m_ownSource.reset();
        fail(QStringLiteral("The recording cannot be written: %1")
                 .arg(writerError ? writerError->description : QStringLiteral("unknown error")));
        return false;
    }
    if (session->microphone) {
        std::weak_ptr<Session> weak = session;
        // The session owns the microphone, so a strong reference in its tap would form a cycle and
        // neither would be freed.
        session->microphone->installTap([weak](const AudioChunk& chunk) {
            if (auto live = weak.lock())
                live->appendAudio(chunk);
        });
        QString micError;
        session->microphone->start(&micError);
    }
    std::weak_ptr<Session> weak = session;
    source->setFrameTap([weak](const QImage& frame, MediaTime time) {
        if (auto live = weak.lock())
            live->appendFrame(frame, time);
    });
    // A given source outlives a recording, so without this each restart would add one more handler
    // for the same failure.
    disconnect(m_sourceFailure);
    m_sourceFailure = connect(source, &CameraFrameSource::failed, this, [this](const QString& message) {
        // The connection stays after a stop, so a camera lost between recordings is ignored here.
        // During one, the movie is finished with what it has before the error is shown.
        if (m_state == Recording || m_state == Paused) {
            stopRecording(false, QStringLiteral("camera_lost"));
            fail(message);
        }
    });
    session->muted = m_microphoneMuted;
    m_session = session;
    m_moviePath = path;
    Log::info(QStringLiteral("[camera recording] started: ") + path);
    setState(Recording);
    return true;
}

void VeskCameraRecorder::pauseRecording()
{
    if (m_state != Recording || !m_session)
        return;
    {
        std::lock_guard<std::mutex> guard(m_session->lock);
        m_session->paused = true;
        m_session->pausedAt = monotonicNow();
    }
    setState(Paused);
}

void VeskCameraRecorder::resumeRecording()
{
    if (m_state != Paused || !m_session)
        return;
    {
        std::lock_guard<std::mutex> guard(m_session->lock);
        m_session->paused = false;
        // Adds the pause just ended: paused at 10 s and resumed at 14 s adds 4,000,000. The
        // buffers' times must come from the same clock as monotonicNow for the gap to close
        // exactly.
        m_session->pausedTotalUs += monotonicNow().microseconds() - m_session->pausedAt.microseconds();
    }
    setState(Recording);
}

void VeskCameraRecorder::setMicrophoneMuted(bool muted)
{
    if (m_microphoneMuted == muted)
        return;
    m_microphoneMuted = muted;
    Log::info(QStringLiteral("[camera recording] microphone %1")
                  .arg(muted ? QStringLiteral("muted") : QStringLiteral("on")));
    if (!m_session)
        return;
    std::lock_guard<std::mutex> guard(m_session->lock);
    m_session->muted = muted;
}

double VeskCameraRecorder::recordedSeconds() const
{
    // Also zero after a stop, because stopRecording moves the session out.
    if (!m_session)
        return 0;
    std::lock_guard<std::mutex> guard(m_session->lock);
    return double(m_session->lastVideoUs) / 1e6;
}

void VeskCameraRecorder::stopRecording(bool cancelled, const QString& sender)
{
    if (m_state != Recording && m_state != Paused)
        return;
    std::shared_ptr<Session> session = std::move(m_session);
    {
        std::lock_guard<std::mutex> guard(session->lock);
        // Set before the taps go, so a buffer that arrives meanwhile gets no time from movieTime
        // and is dropped.
        session->ended = true;
    }
    CameraFrameSource* source = m_ownSource ? m_ownSource.get() : m_external;
    if (source)
        source->setFrameTap({});
    if (session->microphone)
        session->microphone->stop();
    // A given source has only lost its tap and goes on running, for example for the preview; the
    // recorder's own one is stopped and closed here.
    std::unique_ptr<CameraFrameSource> own = std::move(m_ownSource);
    if (own)
        own->stop();
    Log::info(QStringLiteral("[camera recording] %1 (%2)")
                  .arg(cancelled ? QStringLiteral("cancelled") : QStringLiteral("finished"), sender));
    // Without a first frame the writer's session was never opened, so there is no movie to finish
    // and the stop counts as a cancel.
    if (cancelled || !session->sessionStarted) {
        session->writer->cancelWriting();
        QFile::remove(m_moviePath);
        setState(Ready);
        emit movieFinished(QString());
        return;
    }
    setState(Finishing);
    QPointer<VeskCameraRecorder> self(this);
    const QString path = m_moviePath;
    // The callback holds the session, and with it the writer, until writing has ended; m_session
    // no longer does.
    session->writer->finishWriting([self, session, path] {
        const bool written = session->writer->status() == MovieWriter::Status::completed;
        QMetaObject::invokeMethod(
            qApp,
            [self, path, written] {
                if (!written) {
                    if (self) {
                        // Ready comes before the signals, so a listener can start a new recording
                        // at once.
                        self->setState(Ready);
                        self->fail(QStringLiteral("The camera recording could not be written."));
                        emit self->movieFinished(QString());
                    }
                    return;
                }
                // From here on the steps run even if the recorder has been destroyed, so a written
                // movie is still converted and uploaded; only signals and state changes depend on
                // self.
                hooks().hideNotesWindow();
                if (self)
                    emit self->movieFinished(path);
                // The file's tracks are checked and told in the log before it
                // is converted and uploaded (the check reads the file apart).
                KivraMediaDetectionManager::hasMediaInFileAt(path, [self, path](bool hasMedia) {
                    QMetaObject::invokeMethod(
                        qApp,
                        [self, path, hasMedia] {
                            Log::info(QStringLiteral("[camera] the recording holds media: %1")
                                          .arg(hasMedia ? QStringLiteral("true") : QStringLiteral("false")));
                            // The result of the media check is only logged, and the conversion
                            // runs either way. The state stays Finishing until done is called,
                            // which keeps a new start out.
                            hooks().convert(QUrl::fromLocalFile(path), [self](const QUrl& file) {
                                hooks().upload(file);
                                if (self)
                                    self->setState(Ready);
                            });
                        },
                        Qt::QueuedConnection);
                });
            },
            Qt::QueuedConnection);
    });
}
