// Times one multipart upload of a file through MultipartUploadManager to the
// local service and its object store, and reports resident memory. Used by
// tools/bench/upload.sh; not a test.
// Usage: upload_bench <api address> <user id> <e-mail> <access token> <file>
// Prints: <milliseconds> <idle resident kB> <peak resident kB> <part size>
#include "ProcessStatus.h"
#include "service/VSKAPIv5.h"
#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"
#include "upload/MultipartUploadManager.h"
#include "upload/VeskUpload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

// Signs in with the given account, then chains two asynchronous calls under one event loop: the
// drop is created first, and its answer starts the upload, whose completion prints the figures and
// ends the loop. The callbacks refer to locals of main, which stay alive because main waits in
// exec until one of them calls exit.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: upload_bench <api> <user id> <e-mail> <access token> <file>\n");
        return 2;
    }
    const QString path = args.at(5);
    const qint64 size = QFileInfo(path).size();
    VSKAPIv5::shared().setBaseURL(args.at(1));
    VSKAPIv5::shared().setToken(args.at(4));
    VeskAccountController::sharedController().setAccount(
        std::make_shared<VSKAccount>(args.at(2), args.at(3), args.at(4), QString()));

    // Stays 1 until the figures are printed, so a loop that ends with 0 in some other way still
    // counts as a failure.
    int status = 1;
    // 30 * 60 * 1000 ms is 30 minutes; exit code 3 tells a timeout from a failed request, which
    // gives 1.
    QTimer::singleShot(30 * 60 * 1000, &app, [&] {
        std::fprintf(stderr, "time limit reached\n");
        app.exit(3);
    });
    VSKAPIv5::shared().createDrop(
        QFileInfo(path).fileName(), 0, QStringLiteral("application/octet-stream"), size,
        VSKAPIv5::generateUUID(),
        [&](std::optional<QVariantMap> created, std::optional<PlatformError> error) {
            // Queued to the application object, so this runs from its event loop, where exit takes
            // effect; calling it before exec has started would do nothing. The answer and error
            // are copied because the callback's parameters are gone by then.
            QMetaObject::invokeMethod(
                &app,
                [&, created, error] {
                    if (error || !created) {
                        std::fprintf(stderr, "create failed: %s\n",
                                     error ? qPrintable(error->debugDescription()) : "no answer");
                        app.exit(1);
                        return;
                    }
                    const VeskUploadRef upload = VeskUpload::create();
                    upload->setDrop(VSKDrop::initWithDictionary(*created));
                    upload->setUuid(created->value(QStringLiteral("uuid")).toString());
                    upload->setFilename(QFileInfo(path).fileName());
                    // Read after the drop exists but before any part is sent, so the baseline
                    // already includes the cost of the first request.
                    const long idle = processStatusKb("VmRSS:");
                    // Shared and captured by value, like idle, because this function can return
                    // before the upload finishes.
                    auto clock = std::make_shared<QElapsedTimer>();
                    clock->start();
                    MultipartUploadManager::shared().uploadFile(
                        QUrl::fromLocalFile(path), upload, *created, {},
                        [&, idle, clock](VSKDropRef, std::optional<VSKError> failure) {
                            const qint64 ms = clock->elapsed();
                            if (failure) {
                                std::fprintf(stderr, "upload failed: %s\n",
                                             qPrintable(failure->localizedDescription()));
                                app.exit(1);
                                return;
                            }
                            std::printf("%lld %ld %ld %lld\n", static_cast<long long>(ms), idle,
                                        processStatusKb("VmHWM:"),
                                        static_cast<long long>(VSKAPIv5::segmentsSizeFor(size)));
                            status = 0;
                            app.exit(0);
                        });
                },
                Qt::QueuedConnection);
        });
    const int code = app.exec();
    // A non-zero loop code wins, so a timeout returns 3 even though status is still 1.
    return code == 0 ? status : code;
}
