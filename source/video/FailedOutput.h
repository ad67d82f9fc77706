#pragma once

#include <QDateTime>
#include <QString>

// The file a run of ffmpeg writes to, as it was before the run, so that what a
// failed run left there can be removed while a file the run never touched
// stays.
class FailedOutput
{
public:
    explicit FailedOutput(QString path);

    // Removes the file when the run made or changed it.
    void discard() const;

private:
    QString m_path;
    bool m_existed = false;
    qint64 m_size = 0;
    QDateTime m_modified;
};
