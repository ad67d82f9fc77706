/*
 * Has ffmpeg decode the first frame of a drop's local file and reads the picture from its standard
 * output. The call returns at once and the process's signals bring the result later. The process
 * belongs to the owner object and the timer to the process, so destroying the owner ends both
 * along with their handlers.
 */
#include "dropsui/client/VSKDropVideoThumbnail.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <memory>

void VSKDropVideoThumbnail::getVideoThumbnail(const VSKDropRef& drop, QObject* context,
                                              std::function<void(QImage)> completion)
{
    QObject* owner = context ? context : QCoreApplication::instance();
    auto finish = std::make_shared<std::function<void(QImage)>>(std::move(completion));
    auto answer = [finish](const QImage& image) {
        if (!*finish)
            return;
        // The copies of this lambda share one completion. It is moved out and cleared before it
        // runs, so a second answer finds nothing to call.
        const auto once = std::move(*finish);
        *finish = nullptr;
        once(image);
    };

    const QUrl file = drop ? drop->originalFileURL() : QUrl();
    if (!owner || !file.isLocalFile()) {
        // Queued although the result is known, so that the completion does not run inside the call
        // that asked for it.
        QMetaObject::invokeMethod(
            owner ? owner : QCoreApplication::instance(), [answer] { answer(QImage()); },
            Qt::QueuedConnection);
        return;
    }

    auto* ffmpeg = new QProcess(owner);
    auto* limit = new QTimer(ffmpeg);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, ffmpeg, [ffmpeg] {
        Log::error(QStringLiteral("[thumbnail] no still image within the time limit"));
        // Killing the process leads to the finished signal with CrashExit; that handler answers
        // with the null image and deletes the process.
        ffmpeg->kill();
    });
    QObject::connect(
        ffmpeg, &QProcess::finished, ffmpeg, [ffmpeg, answer](int code, QProcess::ExitStatus status) {
            QImage image;
            if (status == QProcess::NormalExit && code == 0)
                image = QImage::fromData(ffmpeg->readAllStandardOutput(), "PNG");
            else
                Log::error(QStringLiteral("[thumbnail] ffmpeg: %1")
                               .arg(QString::fromLocal8Bit(ffmpeg->readAllStandardError()).trimmed()));
            answer(image);
            ffmpeg->deleteLater();
        });
    QObject::connect(ffmpeg, &QProcess::errorOccurred, ffmpeg,
                     [ffmpeg, answer](QProcess::ProcessError error) {
                         // After FailedToStart no finished signal follows, so it must be answered
                         // here. A killed process reports Crashed first and is answered by
                         // finished.
                         if (error != QProcess::FailedToStart)
                             return;
                         Log::error(QStringLiteral("[thumbnail] ffmpeg could not be started"));
                         answer(QImage());
                         ffmpeg->deleteLater();
                     });

    // The box never enlarges: 1920 x 1080 becomes 640 x 360, 720 x 1440 becomes 180 x 360, and 320
    // x 240 stays. The inner quotes keep ffmpeg from taking the commas as ends of the filter.
    const QString scale =
        QStringLiteral("scale=w='min(%1,iw)':h='min(%2,ih)':force_original_aspect_ratio=decrease")
            .arg(MaximumSize.width())
            .arg(MaximumSize.height());
    // "file:" keeps any name from being read as another protocol or an option.
    ffmpeg->start(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                   QStringLiteral("-i"), QStringLiteral("file:") + file.toLocalFile(),
                   QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"), scale,
                   QStringLiteral("-f"), QStringLiteral("image2pipe"), QStringLiteral("-c:v"),
                   QStringLiteral("png"), QStringLiteral("-")});
    limit->start(TimeLimitMs);
}
