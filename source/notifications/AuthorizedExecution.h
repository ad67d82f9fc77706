#pragma once

#include <QString>

// Runs a shipped script as the user: "/bin/sh <path>", the path an argument of
// its own, within a time limit. No administrator prompt exists here.
class AuthorizedExecution
{
public:
    static constexpr int TimeoutMs = 60000;

    // True exactly when the script exited normally with status 0.
    bool executeScriptAtPath(const QString& path, int timeoutMs = TimeoutMs);
};
