#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class NonHLSManager;
class RecordSCK;

// What the file recorder tells its owner.
class NonHLSManagerDelegate
{
public:
    virtual ~NonHLSManagerDelegate() = default;
    // The capture could not start; the message says why (for the user).
    virtual void nonHLSManagerDidFailToStart(NonHLSManager* manager, const QString& message) = 0;
};

// The recording of a screen or an area into one movie file: a new capture
// engine for every recording, prepared for "display" or "area", with pause,
// resume, stop (the finished movie) and cancel (nothing kept). Main thread;
// completions come back on the main thread.
class NonHLSManager : public QObject
{
    Q_OBJECT
public:
    explicit NonHLSManager(const QString& saveDirectory, QObject* parent = nullptr);
    ~NonHLSManager() override;

    void setDelegate(NonHLSManagerDelegate* delegate) { m_delegate = delegate; }

    // area: global X coordinates (top left origin); an empty area records the
    // whole display. displayID: the display the area is on. The completion
    // gets whether the capture runs (the delegate also hears a failure).
    void startRecording(const QRect& area, quint32 displayID, std::function<void(bool)> completion = {});
    void pause();
    void resume();
    bool isPaused() const;
    // The movie when it was written completely, else none.
    void stopRecording(std::function<void(std::optional<QUrl>)> completion);
    void cancelRecording(std::function<void()> completion = {});

    // The capture runs (prepared and not stopped).
    bool isRecording() const { return m_recording; }
    // A start was asked for and has not been answered yet.
    bool isStarting() const { return m_starting; }
    std::shared_ptr<RecordSCK> engine() const { return m_engine; }
    QString saveDirectory() const { return m_saveDirectory; }

    // Converts a global top-left area into the engine's area: points, origin at
    // the bottom left of the display.
    static QRectF engineArea(const QRect& area, const QRect& displayFrame);

signals:
    // The media check found no video.
    void mediaCheckFailed();

private:
    NonHLSManagerDelegate* m_delegate = nullptr;
    std::shared_ptr<RecordSCK> m_engine;
    QString m_saveDirectory;
    bool m_recording = false;
    bool m_starting = false;
    quint64 m_generation = 0;
};
