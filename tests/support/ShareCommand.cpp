/*
 * Runs the kivrashare program in a folder of its own, next to a shell script named kivra that logs
 * its first argument. The constructor prepares the folder; each run() clears the log, feeds and
 * times the program, then reads back the log.
 */
#include "support/ShareCommand.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

ShareCommand::ShareCommand() : m_folder(TestEnvironment::root() + QStringLiteral("/share-bin"))
{
    QDir().mkpath(m_folder);
    const QString copy = m_folder + QStringLiteral("/kivrashare");
    // QFile::copy() does not overwrite, so a copy left by an earlier instance is reused.
    if (!QFile::exists(copy))
        QFile::copy(QStringLiteral(KIVRASHARE_PATH), copy);
    QFile kivra(m_folder + QStringLiteral("/kivra"));
    if (kivra.open(QIODevice::WriteOnly)) {
        // Each start appends one line to "opened" beside the script, which run() later splits into
        // addresses.
        kivra.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >>\"$(dirname \"$0\")/opened\"\n");
        kivra.close();
        kivra.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QFile::remove(m_folder + QStringLiteral("/opened"));
}

ShareCommand::Result ShareCommand::run(const QStringList& arguments, const QByteArray& input) const
{
    const QString opened = m_folder + QStringLiteral("/opened");
    QFile::remove(opened);
    Result result;
    QProcess share;
    QElapsedTimer timer;
    timer.start();
    share.start(m_folder + QStringLiteral("/kivrashare"), arguments);
    if (!share.waitForStarted(10000))
        return result;
    share.write(input);
    // Closing the channel gives the program an end of input to read up to.
    share.closeWriteChannel();
    if (!share.waitForFinished(30000)) {
        share.kill();
        share.waitForFinished(5000);
        return result;
    }
    // Taken before the wait below, so that wait of at most 40 x 50 ms = 2 s is not counted.
    result.elapsedMs = timer.elapsed();
    result.status = share.exitStatus() == QProcess::NormalExit ? share.exitCode() : -1;
    result.errorOutput = QString::fromLocal8Bit(share.readAllStandardError());
    // The stand-in runs detached; give it a moment to write after a hand-over.
    for (int i = 0; i < 40 && result.status == 0 && !QFile::exists(opened); ++i)
        QThread::msleep(50);
    QFile file(opened);
    if (file.open(QIODevice::ReadOnly))
        result.opened = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return result;
}
