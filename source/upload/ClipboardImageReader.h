#pragma once

#include <QImage>

#include <functional>

// How a picture taken from the clipboard becomes the image an upload encodes.
// The annotator installs its reader at start-up (the picture at its own
// resolution, as the annotation export renders it); until then the picture is
// taken as it is. Safe on any thread.
class ClipboardImageReader
{
public:
    ClipboardImageReader() = delete;

    using Reader = std::function<QImage(const QImage& picture)>;

    // An empty reader takes pictures as they are again.
    static void install(Reader reader);
    static QImage read(const QImage& picture);
};
