/*
 * Records a file's existence, size and modification time at construction, which must precede the
 * run; discard() later deletes it only if it is new or differs.
 */
#include "video/FailedOutput.h"

#include <QFile>
#include <QFileInfo>

FailedOutput::FailedOutput(QString path) : m_path(std::move(path))
{
    const QFileInfo info(m_path);
    m_existed = info.exists();
    if (m_existed) {
        m_size = info.size();
        m_modified = info.lastModified();
    }
}

void FailedOutput::discard() const
{
    const QFileInfo info(m_path);
    if (!info.exists())
        return;
    if (m_existed && info.size() == m_size && info.lastModified() == m_modified)
        return;
    QFile::remove(m_path);
}
