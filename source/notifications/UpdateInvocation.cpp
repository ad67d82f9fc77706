#include "notifications/UpdateInvocation.h"

#include <QProcess>

qint64 UpdateInvocation::launch() const
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid) || pid <= 0)
        return 0;
    if (afterLaunch)
        afterLaunch();
    return pid;
}
