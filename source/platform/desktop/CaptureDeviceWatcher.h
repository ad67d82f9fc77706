#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>

class PulseConnection;

// Tells when capture devices come or go, while it lives: the sound server's
// sources (a microphone plugged in or out, the default source changed) through
// a subscription on a connection of its own, and the cameras' nodes
// ("video*") in a device folder through an inotify watch. A sound server that
// is not (or no longer) answering is tried again every RetryMs; when it starts
// answering, soundServerStarted() is emitted. Signals come on the main thread.
// Made when a view needs live device lists and dropped with it: it costs a
// thread and a connection while it lives.
class CaptureDeviceWatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr int RetryMs = 1000;

    explicit CaptureDeviceWatcher(const QString& videoFolder, QObject* parent = nullptr);
    ~CaptureDeviceWatcher() override;

    bool soundServerConnected() const { return m_connected; }

    struct Shared;

signals:
    void microphonesChanged();
    void camerasChanged();
    void soundServerStarted();

private:
    void connectNow();
    void connected(quint64 generation);
    void sourcesChanged(quint64 generation);
    void lost(quint64 generation);
    void videoFolderChanged();
    QSet<QString> videoNodes() const;

    QString m_videoFolder;
    QSet<QString> m_videoNodes;
    QFileSystemWatcher m_folderWatch;
    QTimer m_retryTimer;
    bool m_connected = false;
    bool m_firstTry = true;
    quint64 m_generation = 0;
    std::unique_ptr<PulseConnection> m_connection;
    std::shared_ptr<Shared> m_shared;
};
