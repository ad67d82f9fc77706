#pragma once

#include <QIcon>
#include <QString>

// What kind of file a drop's name names: the readable kind ("MPEG-4 movie",
// "JPEG image", "PNG image", else the MIME type's comment) and the theme icon
// of its type.
class VeskDropKindInfo
{
public:
    VeskDropKindInfo() = delete;
    static QString kindForFileName(const QString& fileName);
    static QIcon iconForFileName(const QString& fileName);
};
