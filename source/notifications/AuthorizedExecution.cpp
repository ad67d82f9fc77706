/*
 * Runs a script through /bin/sh with its input, output and errors on the null device, blocking the
 * calling thread until the script ends or the time limit passes. A failed start, a timeout, a
 * crash and a non-zero status all return false.
 */
#include "notifications/AuthorizedExecution.h"

#include "platform/Log.h"

#include <QProcess>

bool AuthorizedExecution::executeScriptAtPath(const QString& path, int timeoutMs)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral("/bin/sh"), {path});
    if (!process.waitForStarted(10000)) {
        Log::info(QStringLiteral("[AuthorizedExecution] start error: %1").arg(process.errorString()));
        return false;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waits for the killed child to end, so the QProcess is not destroyed while it still runs.
        process.waitForFinished(5000);
        Log::info(
            QStringLiteral("[AuthorizedExecution] the script did not end within %1 s").arg(timeoutMs / 1000));
        return false;
    }
    Log::info(QStringLiteral("[AuthorizedExecution] status: %1").arg(process.exitCode()));
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
