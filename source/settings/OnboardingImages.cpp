/*
 * Turns picture names into file paths, pixmaps and icons for the permission and onboarding
 * windows. Lookups go through one process-wide folder that is read afresh on each call, so a
 * change of folder affects later lookups but not pixmaps already loaded.
 */
#include "settings/OnboardingImages.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>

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

QIcon OnboardingImages::closeSymbol(int side)
{
    // Without an application object the ratio falls back to 1. At a ratio of 2 a side of 20 gives
    // a buffer of 40 by 40 pixels, while the painter still draws in units of 20 by 20.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap symbol(QSize(side, side) * ratio);
    symbol.setDevicePixelRatio(ratio);
    symbol.fill(Qt::transparent);
    QPainter painter(&symbol);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x8A, 0x8F, 0x98));
    painter.drawEllipse(QRectF(0.5, 0.5, side - 1.0, side - 1.0));
    QPen cross(Qt::white, qMax(1.5, side / 10.0), Qt::SolidLine, Qt::RoundCap);
    painter.setPen(cross);
    const qreal inset = side * 0.32;
    painter.drawLine(QPointF(inset, inset), QPointF(side - inset, side - inset));
    painter.drawLine(QPointF(side - inset, inset), QPointF(inset, side - inset));
    return QIcon(symbol);
}
