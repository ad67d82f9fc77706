#pragma once

#include <QString>
#include <QStringList>

// Where the modules the application loads on first use are looked for.
class ModulePaths
{
public:
    // The places of a module named "<name>.so", in order: beside the
    // executable, then in "../lib/kivra/" (an installed copy).
    static QStringList searchPaths(const QString& moduleName);
};
