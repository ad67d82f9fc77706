// Times pasting clipboard entries of graphics the way the editor's paste reads
// them (on its thread, whole). Not a test; run it on a release build:
//   annotate_paste_bench <entry>...
// Prints, per entry: milliseconds, graphics pasted, and the refusal if any.
#include "annotate/archive/GraphicPasteboard.h"
#include "annotate/graphics/Graphic.h"
#include "annotate/graphics/Text.h"
#include "annotate/graphics/VeskImage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: annotate_paste_bench <entry>...\n");
        return 2;
    }
    Graphic::registerDefaults();
    // As an open document does.
    Text::registerArchiveClass();
    VeskImage::registerArchiveClass();
    for (int i = 1; i < argc; ++i) {
        QFile input(QString::fromLocal8Bit(argv[i]));
        if (!input.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "annotate_paste_bench: cannot read %s\n", argv[i]);
            return 1;
        }
        const QByteArray entry = input.readAll();
        QElapsedTimer timer;
        timer.start();
        QString error;
        const auto graphics = GraphicPasteboard::graphicsFromEntry(entry, &error);
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        std::printf("%s: %lld bytes, %.1f ms, %zu graphics%s%s\n", argv[i],
                    static_cast<long long>(entry.size()), ms, graphics.size(),
                    error.isEmpty() ? "" : ", refused: ", qPrintable(error));
    }
    return 0;
}
