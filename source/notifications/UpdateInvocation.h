#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// The install process, fully described but not started: Kivra starts it
// detached and does not wait for it. Its messages are added to outputFile (the
// null device when none is named): Kivra has ended by the time the script
// says why it failed. Work that must happen only once the install really
// started goes in afterLaunch.
class UpdateInvocation
{
public:
    QString program;
    QStringList arguments;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString outputFile;
    std::function<void()> afterLaunch;

    // Starts the process, then runs afterLaunch when it started; its pid, or 0
    // when it did not start (afterLaunch does not run then).
    qint64 launch() const;
};
