/*
 * Starts the described process detached, with both output channels going to one file, and turns
 * any failure to start into a pid of 0.
 */
#include "notifications/UpdateInvocation.h"

#include <QProcess>

qint64 UpdateInvocation::launch() const
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    const QString output = outputFile.isEmpty() ? QProcess::nullDevice() : outputFile;
    // Append keeps earlier messages, and both channels can share the one file.
    process.setStandardOutputFile(output, QIODevice::Append);
    process.setStandardErrorFile(output, QIODevice::Append);
    qint64 pid = 0;
    if (!process.startDetached(&pid) || pid <= 0)
        return 0;
    if (afterLaunch)
        afterLaunch();
    return pid;
}
