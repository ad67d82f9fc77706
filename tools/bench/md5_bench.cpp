// Times checksum validation of one file through VeskFileMD5 and reports
// resident memory. Used by tools/bench/md5.sh; not a test.
// Usage: md5_bench <file> [plain|multipart]
#include "ProcessStatus.h"
#include "dropsui/client/VeskFileMD5.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QUrl>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: md5_bench <file> [plain|multipart]\n");
        return 2;
    }
    const QUrl file = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]));
    const bool multipart = argc > 2 && qstrcmp(argv[2], "multipart") == 0;
    // An ETag of the asked form that the file does not have, so every run hashes.
    const qint64 size = QFile(file.toLocalFile()).size();
    const qint64 parts = size == 0 ? 0 : (size + 5 * 1024 * 1024 - 1) / (5 * 1024 * 1024);
    const QString etag = QString(32, u'0') + (multipart ? QStringLiteral("-%1").arg(parts) : QString());

    const long idleKb = processStatusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    const auto checksum = VeskFileMD5::fileMD5(file, etag);
    const qint64 elapsed = timer.nsecsElapsed();
    const long peakKb = processStatusKb("VmHWM:");
    if (!checksum) {
        std::fprintf(stderr, "md5_bench: cannot read %s\n", argv[1]);
        return 1;
    }
    std::printf("%s %.3f %ld %ld\n", qPrintable(*checksum), double(elapsed) / 1e9, idleKb, peakKb);
    return 0;
}
