#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs the real kivrashare from a private copy with a stand-in "kivra" beside
// it that only writes down the address it was started with (the application
// itself cannot run inside a unit test). The environment is the test's own.
class ShareCommand
{
public:
    struct Result
    {
        int status = -1;
        QString errorOutput;
        qint64 elapsedMs = 0;
        // The addresses the stand-in kivra was started with, in order.
        QStringList opened;
    };

    ShareCommand();
    // Runs kivrashare with the arguments and the bytes on standard input;
    // waits up to 30 s for it to end, and briefly for the stand-in to write.
    Result run(const QStringList& arguments, const QByteArray& input = {}) const;
    QString folder() const { return m_folder; }

private:
    QString m_folder;
};
