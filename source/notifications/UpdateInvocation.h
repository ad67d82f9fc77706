#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// The install process, fully described but not started: Kivra starts it
// detached (output to the null device) and does not wait for it. Work that
// must happen only once the install really started goes in afterLaunch.
class UpdateInvocation
{
public:
    QString program;
    QStringList arguments;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::function<void()> afterLaunch;

    // Starts the process, then runs afterLaunch when it started; its pid, or 0
    // when it did not start (afterLaunch does not run then).
    qint64 launch() const;
};
