#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>

// The editor's named images (bundled as ":/annotate/tools/<name>.svg"). A
// missing name gives a null icon or image. An image carries its name as the
// text key "name".
class AnnotateImages
{
public:
    static QIcon icon(const QString& name);
    // Rendered at twice the point size, with a device pixel ratio of 2.
    static QImage image(const QString& name, const QSize& pointSize);
    // The point size the artwork declares (empty when missing).
    static QSize naturalSize(const QString& name);
};
