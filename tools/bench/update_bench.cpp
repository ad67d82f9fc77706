// Downloads, verifies and unpacks one update through Kivra's own code
// (UpdateDownloader, UpdateSignature, UpdateArchive) and reports time and
// resident memory. Used by tools/bench/update.sh; not a test.
// Usage: update_bench <archive url> <trust anchor> <work folder>
#include "ProcessStatus.h"
#include "notifications/UpdateArchive.h"
#include "notifications/UpdateDownloader.h"
#include "notifications/UpdateSignature.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrl>

#include <cstdio>

// Takes one update through its steps in a fixed order, each gating the next: the archive and its
// detached signature are fetched into the work folder, the signature is checked against the
// anchor, and only then is the archive unpacked. The first step to fail prints its error and ends
// the run with 1, so the figures appear only for a complete run.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: update_bench <archive url> <trust anchor> <work folder>\n");
        return 2;
    }
    const QUrl url(QString::fromLocal8Bit(argv[1]));
    const QString anchor = QString::fromLocal8Bit(argv[2]);
    const QString work = QString::fromLocal8Bit(argv[3]);
    const QString archive = work + QStringLiteral("/update.zip");

    const long idleKb = processStatusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    // The signature's address is the archive's with .sig appended to the whole string, so app.zip
    // is paired with app.zip.sig; on disk the pair is update.zip and update.zip.sig.
    for (const auto& [from, to] :
         {std::pair{url, archive},
          std::pair{QUrl(url.toString() + QStringLiteral(".sig")), archive + QStringLiteral(".sig")}}) {
        const UpdateDownloader::Result download = UpdateDownloader::download(from, to);
        if (!download.ok) {
            std::fprintf(stderr, "update_bench: %s\n", qPrintable(download.error));
            return 1;
        }
    }
    const UpdateSignature::Result signature =
        UpdateSignature::verify(archive, archive + QStringLiteral(".sig"), anchor);
    if (!signature.valid) {
        std::fprintf(stderr, "update_bench: %s\n", qPrintable(signature.error));
        return 1;
    }
    const UpdateArchive::Result unpacked = UpdateArchive::unpack(archive, work + QStringLiteral("/unpacked"));
    if (!unpacked.ok) {
        std::fprintf(stderr, "update_bench: %s\n", qPrintable(unpacked.error));
        return 1;
    }
    // Read before printing, so the time spans both downloads, the check and the unpacking. VmHWM
    // is the peak since the process started, not just of these steps.
    const qint64 elapsed = timer.nsecsElapsed();
    std::printf("%.3f %ld %ld\n", double(elapsed) / 1e9, idleKb, processStatusKb("VmHWM:"));
    return 0;
}
