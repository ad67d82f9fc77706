// Times live segment uploads through HLSUploader to the local service: for
// each segment, from the moment it is handed over (its close) to the store's
// 201 (the segment job's success). Segments are handed over one at a time.
// Used by tools/bench/live_segment_upload.sh; not a test.
// Usage: live_segment_upload_bench <api> <user id> <e-mail> <access token> <recording folder>
// The folder holds ScreenRecording.m3u8 and part00000.ts, part00001.ts, ...
// Prints one line per segment: <milliseconds>
#include "drops/VSKDrop.h"
#include "livesegments/HLSUploader.h"
#include "platform/JobManager.h"
#include "service/VSKAPIv5.h"
#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr,
                     "usage: live_segment_upload_bench <api> <user id> <e-mail> <access token> <folder>\n");
        return 2;
    }
    VSKAPIv5::shared().setBaseURL(args.at(1));
    VSKAPIv5::shared().setToken(args.at(4));
    VeskAccountController::sharedController().setAccount(
        std::make_shared<VSKAccount>(args.at(2), args.at(3), args.at(4), QString()));
    const QDir folder(args.at(5));
    const QStringList segments = folder.entryList({QStringLiteral("part*.ts")}, QDir::Files, QDir::Name);

    QTimer::singleShot(10 * 60 * 1000, &app, [&] {
        std::fprintf(stderr, "time limit reached\n");
        app.exit(3);
    });
    const auto uploader = HLSUploader::create(QUrl::fromLocalFile(folder.filePath("ScreenRecording.m3u8")),
                                              QStringLiteral("Bench.m3u8"), nullptr);
    uploader->initDrop();

    int next = 0;
    QElapsedTimer clock;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!uploader->drop() || uploader->s3Details().isEmpty())
            return;
        if (uploader->isHLSCanceled()) {
            std::fprintf(stderr, "a segment upload failed\n");
            app.exit(1);
            return;
        }
        if (next > 0 && uploader->completedFragments() < next)
            return;
        if (next > 0) {
            std::printf("%.2f\n", double(clock.nsecsElapsed()) / 1e6);
            std::fflush(stdout);
        }
        if (next == segments.size()) {
            app.exit(0);
            return;
        }
        clock.start();
        uploader->uploadFragment(QUrl::fromLocalFile(folder.filePath(segments.at(next++))));
    });
    poll.start();
    const int code = app.exec();
    uploader->cancelUpload();
    uploader->queueManager().waitForAll(std::chrono::seconds(10));
    return code;
}
