#include "service/ThumbnailRequestSize.h"

#include <QMutex>

namespace {
QMutex& providerLock()
{
    static QMutex lock;
    return lock;
}
std::function<bool()>& provider()
{
    static std::function<bool()> highDensity;
    return highDensity;
}
} // namespace

void ThumbnailRequestSize::setMainScreenIsHighDensity(std::function<bool()> highDensity)
{
    QMutexLocker locker(&providerLock());
    provider() = std::move(highDensity);
}

QString ThumbnailRequestSize::side()
{
    std::function<bool()> highDensity;
    {
        QMutexLocker locker(&providerLock());
        highDensity = provider();
    }
    return highDensity && highDensity() ? QStringLiteral("128") : QStringLiteral("64");
}
