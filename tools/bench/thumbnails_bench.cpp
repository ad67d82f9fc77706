// Loads remote thumbnails through RemoteImageLoader and the shared ImageCache,
// and reports resident memory. Used by tools/bench/thumbnails.sh; not a test.
//
// Usage:
//   thumbnails_bench seed <api> <user id> <count> <address list>
//       stores <count> distinct 512 x 512 JPEG drops at the local service and
//       writes their thumbnail addresses, one a line, to the list
//   thumbnails_bench load <address list>
//       loads the first address to warm up, measures resident memory, loads
//       every other address at once into a list of 20 recycled labels, and
//       prints: milliseconds, images shown, idle kB, after kB, peak kB, cache bytes
#include "ProcessStatus.h"
#include "foundation/ui/images/ImageCache.h"
#include "foundation/ui/images/RemoteImageLoader.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int Side = 512;
constexpr int TimeLimitMs = 300000;

// A picture of its own for each index: a gradient turned by the index, with
// the number written on it.
QByteArray distinctJpeg(int index)
{
    QImage image(Side, Side, QImage::Format_RGB32);
    for (int y = 0; y < Side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < Side; ++x)
            line[x] = qRgb((x + index * 7) % 256, (y + index * 13) % 256, (x * y / 64 + index) % 256);
    }
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("Sans"), 48));
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(index));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

int seed(const QString& api, int userId, int count, const QString& listPath)
{
    QFile list(listPath);
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "thumbnails_bench: cannot write %s\n", qPrintable(listPath));
        return 1;
    }
    QNetworkAccessManager access;
    int next = 0;
    int done = 0;
    int failed = 0;
    std::function<void()> sendNext = [&] {
        if (next >= count)
            return;
        const int index = next++;
        const QString slug = QStringLiteral("bench-thumb-%1").arg(index, 4, 10, QLatin1Char('0'));
        QNetworkRequest request(QUrl(api + QStringLiteral("/__test/items")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setTransferTimeout(30000);
        const QJsonObject body{
            {QStringLiteral("user_id"), userId},
            {QStringLiteral("slug"), slug},
            {QStringLiteral("name"), slug + QStringLiteral(".jpg")},
            {QStringLiteral("content_type"), QStringLiteral("image/jpeg")},
            {QStringLiteral("content_base64"), QString::fromLatin1(distinctJpeg(index).toBase64())}};
        QNetworkReply* reply = access.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
        QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply, slug] {
            reply->deleteLater();
            if (reply->error() != QNetworkReply::NoError)
                ++failed;
            list.write((api + QStringLiteral("/thumbnails/") + slug + QLatin1Char('\n')).toUtf8());
            if (++done == count)
                QCoreApplication::quit();
            else
                sendNext();
        });
    };
    for (int i = 0; i < 8; ++i)
        sendNext();
    QTimer::singleShot(TimeLimitMs, qApp, [] { QCoreApplication::exit(1); });
    const int code = count == 0 ? 0 : QCoreApplication::exec();
    if (code != 0 || failed != 0) {
        std::fprintf(stderr, "thumbnails_bench: seeding failed (%d of %d)\n", failed, count);
        return 1;
    }
    return 0;
}

int load(const QString& listPath)
{
    QFile list(listPath);
    if (!list.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "thumbnails_bench: cannot read %s\n", qPrintable(listPath));
        return 1;
    }
    std::vector<QUrl> addresses;
    for (const QByteArray& line : list.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            addresses.emplace_back(QString::fromUtf8(line.trimmed()));
    if (addresses.size() < 2) {
        std::fprintf(stderr, "thumbnails_bench: the list needs a warm-up address and more\n");
        return 1;
    }

    // The rows of a drops list, reused as it scrolls.
    std::vector<std::unique_ptr<QLabel>> rows;
    for (int i = 0; i < 20; ++i)
        rows.push_back(std::make_unique<QLabel>());
    int shown = 0;
    const auto showIn = [&shown](QLabel* label) {
        return [label, &shown](const QImage& image) {
            label->setPixmap(QPixmap::fromImage(image));
            ++shown;
        };
    };
    const auto waitFor = [&shown](int expected) {
        QElapsedTimer limit;
        limit.start();
        while (shown < expected && limit.elapsed() < TimeLimitMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        return shown >= expected;
    };

    // Warm up the network, the image readers and the pixmaps.
    RemoteImageLoader::loadImageFrom(rows[0].get(), addresses[0], QStringLiteral("warm-up"),
                                     showIn(rows[0].get()));
    if (!waitFor(1)) {
        std::fprintf(stderr, "thumbnails_bench: the warm-up thumbnail did not come\n");
        return 1;
    }
    QCoreApplication::processEvents();
    const long idleKb = processStatusKb("VmRSS:");

    QElapsedTimer timer;
    timer.start();
    const int count = int(addresses.size()) - 1;
    for (int i = 0; i < count; ++i) {
        QLabel* row = rows[std::size_t(i) % rows.size()].get();
        RemoteImageLoader::loadImageFrom(row, addresses[std::size_t(i) + 1],
                                         QStringLiteral("folder-%1").arg(i), showIn(row));
    }
    const bool complete = waitFor(count + 1);
    const qint64 elapsedMs = timer.elapsed();
    // Let the finished replies and tasks go.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const long afterKb = processStatusKb("VmRSS:");
    std::printf("%lld %d %ld %ld %ld %lld\n", static_cast<long long>(elapsedMs), shown - 1, idleKb, afterKb,
                processStatusKb("VmHWM:"), static_cast<long long>(ImageCache::shared().totalCost()));
    return complete ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 6 && args[1] == QLatin1String("seed"))
        return seed(args[2], args[3].toInt(), args[4].toInt(), args[5]);
    if (args.size() == 3 && args[1] == QLatin1String("load"))
        return load(args[2]);
    std::fprintf(stderr, "usage: thumbnails_bench seed <api> <user id> <count> <address list>\n"
                         "       thumbnails_bench load <address list>\n");
    return 2;
}
