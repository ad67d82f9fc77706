#pragma once

#include <QImage>
#include <QString>

class QLabel;

// The images of the actions toolbar by asset name (":/images/<name>.svg" or
// ".png"); a null image when the asset is missing.
namespace ActionImages {
QImage named(const QString& name);
// Shows the named image in the label and remembers the name in its
// "imageName" property.
void show(QLabel* label, const QString& name, const QColor& tint = {});
} // namespace ActionImages
