/*
 * Maps positions within the window to file positions by adding the offset, and ends reading at the
 * window's length.
 */
#include "upload/FileSegmentDevice.h"

FileSegmentDevice::FileSegmentDevice(const QString& path, qint64 offset, qint64 length, QObject* parent)
    : QIODevice(parent), m_file(path), m_offset(offset), m_length(length)
{
}

bool FileSegmentDevice::open(OpenMode mode)
{
    if ((mode & WriteOnly) || !m_file.open(QIODevice::ReadOnly))
        return false;
    // With offset 100 and length 50 the file needs at least 150 bytes.
    if (m_file.size() < m_offset + m_length || !m_file.seek(m_offset)) {
        m_file.close();
        setErrorString(QStringLiteral("the file is shorter than the part"));
        return false;
    }
    return QIODevice::open(ReadOnly | Unbuffered);
}

void FileSegmentDevice::close()
{
    QIODevice::close();
    m_file.close();
}

bool FileSegmentDevice::seek(qint64 position)
{
    // Position m_length itself is allowed and means the end.
    if (position < 0 || position > m_length || !m_file.seek(m_offset + position))
        return false;
    return QIODevice::seek(position);
}

bool FileSegmentDevice::atEnd() const
{
    return pos() >= m_length;
}

qint64 FileSegmentDevice::readData(char* data, qint64 maxSize)
{
    // At position 40 of 50, a request for 64 bytes reads 10.
    const qint64 left = m_length - pos();
    if (left <= 0)
        return -1;
    return m_file.read(data, qMin(maxSize, left));
}
