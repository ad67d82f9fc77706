#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

// Runs the local web service (tools/devservice) for one test or suite: starts it
// on loopback ports it chooses, waits (with a time limit) for its listening line,
// and stops it when destroyed.
class DevServiceProcess
{
public:
    DevServiceProcess();
    ~DevServiceProcess();
    DevServiceProcess(const DevServiceProcess&) = delete;
    DevServiceProcess& operator=(const DevServiceProcess&) = delete;

    // Starts the service with its state in a fresh temporary folder (or the one
    // given, to see state survive a restart). False on failure or time-out; see
    // errorString().
    bool start(const QString& stateFolder = {}, int timeoutMs = 60000);
    // Stops it (SIGTERM, then kill after the time limit); answers its exit code.
    int stop(int timeoutMs = 5000);
    // Pauses the service (SIGSTOP) until resume(): requests sent meanwhile are
    // taken by the system and answered only after resume(), so a test sees the
    // client while its request runs for as long as it needs to.
    void pause();
    void resume();

    QUrl apiUrl() const { return m_api; }
    QUrl s3Url() const { return m_s3; }
    QString bucket() const { return m_bucket; }
    QString stateFolder() const { return m_state; }
    QString errorString() const { return m_error; }
    QByteArray standardError() const;

private:
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QTemporaryDir> m_tempState;
    QString m_state;
    QUrl m_api;
    QUrl m_s3;
    QString m_bucket;
    QString m_error;
};
