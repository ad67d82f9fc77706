#include "settings/OnboardingImages.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString& lookupFolder()
{
    static QString folder;
    return folder;
}
} // namespace

QString OnboardingImages::folder()
{
    return lookupFolder().isEmpty() ? BundledFolder : lookupFolder();
}

void OnboardingImages::setFolder(const QString& folder)
{
    lookupFolder() = folder;
}

QString OnboardingImages::path(const QString& name, const QString& extension)
{
    const QString file = QDir(folder()).filePath(name + QLatin1Char('.') + extension);
    return QFileInfo(file).isFile() ? file : QString();
}

QPixmap OnboardingImages::pixmap(const QString& name)
{
    const QString file = path(name);
    return file.isEmpty() ? QPixmap() : QPixmap(file);
}
