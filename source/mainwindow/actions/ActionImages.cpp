#include "ActionImages.h"

#include <QColor>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace ActionImages {

QImage named(const QString& name)
{
    if (name.isEmpty())
        return {};
    for (const char* suffix : {".svg", ".png"}) {
        const QString path = QStringLiteral(":/images/") + name + QLatin1String(suffix);
        if (QFile::exists(path))
            return QImage(path);
    }
    return {};
}

void show(QLabel* label, const QString& name, const QColor& tint)
{
    label->setProperty("imageName", name);
    label->setProperty("imageTint", tint);
    QImage image = named(name);
    if (image.isNull()) {
        label->clear();
        return;
    }
    if (tint.isValid()) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
    }
    label->setPixmap(
        QPixmap::fromImage(image).scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace ActionImages
