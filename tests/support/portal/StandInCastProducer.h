#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

// The PipeWire node behind one stand-in screen cast: a
// kivra-test-pipewire-source the stand-in starts for the cast and ends with
// it (its path in KIVRA_TEST_PIPEWIRE_SOURCE).
class StandInCastProducer : public QObject
{
    Q_OBJECT
public:
    explicit StandInCastProducer(QObject* parent);
    ~StandInCastProducer() override;

    // Starts the source at that size ("1280x800") and waits, at most ten
    // seconds, for its node; the node's id, or 0 with `error` set.
    uint start(const QString& size, QString& error);
    // The source ends its stream as a desktop's stop would; false when it
    // does not run.
    bool stopStream();

private:
    QProcess m_process;
};
