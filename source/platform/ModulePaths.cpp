#include "platform/ModulePaths.h"

#include <QCoreApplication>
#include <QDir>

QStringList ModulePaths::searchPaths(const QString& moduleName)
{
    const QString fileName = moduleName + QStringLiteral(".so");
    const QDir here(QCoreApplication::applicationDirPath());
    return {here.filePath(fileName),
            QDir::cleanPath(here.filePath(QStringLiteral("../lib/kivra/") + fileName))};
}
