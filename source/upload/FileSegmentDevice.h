#pragma once

#include <QFile>
#include <QIODevice>

// A read-only window onto part of a file: `length` bytes from `offset`, read
// from disk as the network asks for them, so a part of any size is never held
// in memory. Seekable (within the window), so a request can be sent again.
class FileSegmentDevice final : public QIODevice
{
    Q_OBJECT
public:
    FileSegmentDevice(const QString& path, qint64 offset, qint64 length, QObject* parent = nullptr);

    // Opens the file; false when it cannot be read or is shorter than the window.
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_length; }
    bool seek(qint64 position) override;
    bool atEnd() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile m_file;
    const qint64 m_offset;
    const qint64 m_length;
};
