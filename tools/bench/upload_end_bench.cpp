// Uploads one file through the whole upload pipeline (VeskUploadController:
// the drop's creation, the multipart transfer, the completion and the cache
// file of the uploaded drop) to the local service, and samples how late the
// main thread's event loop runs a 2 ms timer. Used by tools/bench/upload_end.sh;
// not a test.
// Usage: upload_end_bench <api address> <user id> <e-mail> <access token> <file>
// Prints: <upload ms> <largest stall in the last seconds ms> <largest stall before ms> <samples>
#include "DropCacheServices.h"
#include "NotificationCenter.h"
#include "SaveToDiskCacheServices.h"
#include "VSKAPIv5.h"
#include "VSKAccount.h"
#include "VeskAccountController.h"
#include "VeskUpload.h"
#include "VeskUploadController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {
// The last seconds of the upload: from this share of the bytes written until
// the cache file of the drop is in place.
constexpr double EndShare = 0.9;
constexpr int TickMs = 2;
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: upload_end_bench <api> <user id> <e-mail> <access token> <file>\n");
        return 2;
    }
    VSKAPIv5::shared().setBaseURL(args.at(1));
    VSKAPIv5::shared().setToken(args.at(4));
    auto account = std::make_shared<VSKAccount>(args.at(2), args.at(3), args.at(4), QString());
    account->setConfirmed(true);
    VeskAccountController::sharedController().setAccount(account);
    SaveToDiskCacheServices::installIfMissing();

    // The event loop's lateness: how much later than asked each tick runs.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 worstBefore = 0, worstEnd = 0, samples = 0;
    bool inEnd = false;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(TickMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        const qint64 late = std::max<qint64>(0, now - lastTick - TickMs);
        lastTick = now;
        ++samples;
        (inEnd ? worstEnd : worstBefore) = std::max(inEnd ? worstEnd : worstBefore, late);
    });

    int status = 1;
    QTimer::singleShot(30 * 60 * 1000, &app, [&] {
        std::fprintf(stderr, "time limit reached\n");
        app.exit(3);
    });
    const QUrl file = QUrl::fromLocalFile(args.at(5));
    VeskUploadRef upload;
    qint64 endedAt = 0;
    NotificationCenter::defaultCenter().addObserver(
        VeskUpload::ProgressedNotification, [&](const Notification& n) {
            const VeskUploadRef record = n.object.value<VeskUploadRef>();
            if (record && record->totalBytes() > 0 &&
                double(record->bytesWritten()) >= EndShare * double(record->totalBytes()))
                inEnd = true;
        });
    NotificationCenter::defaultCenter().addObserver(VeskUpload::InitiatedNotification,
                                                    [&](const Notification& n) {
                                                        upload = n.object.value<VeskUploadRef>();
                                                        lastTick = clock.elapsed();
                                                        ticker.start();
                                                    });
    NotificationCenter::defaultCenter().addObserver(VeskUpload::FailedNotification, [&](const Notification&) {
        std::fprintf(stderr, "upload failed\n");
        app.exit(1);
    });
    NotificationCenter::defaultCenter().addObserver(VeskUpload::CompletedNotification,
                                                    [&](const Notification&) { endedAt = clock.elapsed(); });
    // The end includes the drop's cache file being put in place.
    NotificationCenter::defaultCenter().addObserver(
        DropCacheServices::VeskCachingFinishedNotification, [&](const Notification&) {
            if (!endedAt)
                return;
            // A few more ticks after the last step, then the numbers.
            QTimer::singleShot(500, &app, [&] {
                ticker.stop();
                std::printf("%lld %lld %lld %lld\n", static_cast<long long>(endedAt),
                            static_cast<long long>(worstEnd), static_cast<long long>(worstBefore),
                            static_cast<long long>(samples));
                status = 0;
                app.exit(0);
            });
        });
    VeskUploadController::sharedController().uploadFile(file);
    const int code = app.exec();
    return code == 0 ? status : code;
}
