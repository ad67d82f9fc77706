// Uploads one file through the whole upload pipeline (VeskUploadController:
// the drop's creation, the multipart transfer, the completion and the cache
// file of the uploaded drop) to the local service, and samples how late the
// main thread's event loop runs a 2 ms timer. Used by tools/bench/upload_end.sh;
// not a test.
// Usage: upload_end_bench <api address> <user id> <e-mail> <access token> <file>
// Prints: <upload ms> <largest stall in the last seconds ms> <largest stall before ms> <samples>
//         <largest own stall in the last seconds ms> <largest own stall before ms>
// A stall is how much later than asked a tick ran. Its own part is what the
// program held the main thread for: it leaves out what a busy machine costs
// any thread, the larger of the time the main thread waited for a processor
// while ready to run (the kernel's run-queue wait in
// /proc/thread-self/schedstat) and the largest lateness, over the same time,
// of an idle thread alongside that only sleeps 2 ms at a time (a machine or
// virtual processor that stops runs nothing).
#include "drops/DropCacheServices.h"
#include "dropsui/client/SaveToDiskCacheServices.h"
#include "platform/NotificationCenter.h"
#include "service/VSKAPIv5.h"
#include "service/VSKAccount.h"
#include "service/VeskAccountController.h"
#include "upload/VeskUpload.h"
#include "upload/VeskUploadController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {
// The last seconds of the upload: from this share of the bytes written until
// the cache file of the drop is in place.
constexpr double EndShare = 0.9;
constexpr int TickMs = 2;

// The calling thread's time spent waiting on a run queue so far, in ns (-1
// when the kernel does not say).
class RunQueueWait
{
public:
    RunQueueWait() : m_fd(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
    ~RunQueueWait()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RunQueueWait(const RunQueueWait&) = delete;
    RunQueueWait& operator=(const RunQueueWait&) = delete;

    long long nanoseconds() const
    {
        char text[128];
        const ssize_t read = m_fd >= 0 ? ::pread(m_fd, text, sizeof text - 1, 0) : -1;
        if (read <= 0)
            return -1;
        text[read] = '\0';
        // "<on cpu ns> <run-queue wait ns> <time slices>"
        char* rest = nullptr;
        std::strtoll(text, &rest, 10);
        return std::strtoll(rest, nullptr, 10);
    }

private:
    int m_fd;
};

// A thread that only sleeps TickMs at a time and keeps when each wake-up came
// and how late it was: what the machine alone does to a thread's wake-ups.
class IdleThreadLateness
{
public:
    using Clock = std::chrono::steady_clock;

    IdleThreadLateness()
        : m_thread([this] {
              auto last = Clock::now();
              while (!m_stop.load()) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(TickMs));
                  const auto now = Clock::now();
                  const long long late =
                      std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count() - TickMs;
                  last = now;
                  const std::lock_guard<std::mutex> lock(m_lock);
                  m_wakes.emplace_back(now, std::max<long long>(0, late));
              }
          })
    {
    }
    ~IdleThreadLateness() { stop(); }
    IdleThreadLateness(const IdleThreadLateness&) = delete;
    IdleThreadLateness& operator=(const IdleThreadLateness&) = delete;

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // After stop: the largest lateness of the wake-ups from `from` to `to`.
    long long worstBetween(Clock::time_point from, Clock::time_point to) const
    {
        auto it = std::lower_bound(m_wakes.begin(), m_wakes.end(), from,
                                   [](const auto& wake, Clock::time_point at) { return wake.first < at; });
        long long worst = 0;
        for (; it != m_wakes.end() && it->first <= to; ++it)
            worst = std::max(worst, it->second);
        return worst;
    }

private:
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<std::pair<Clock::time_point, long long>> m_wakes;
    std::thread m_thread;
};

// One tick of the main thread's timer.
struct Tick
{
    IdleThreadLateness::Clock::time_point previous;
    IdleThreadLateness::Clock::time_point at;
    qint64 lateMs;
    qint64 runQueueWaitMs;
    bool inEnd;
};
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
    const RunQueueWait runQueue;
    long long lastWait = runQueue.nanoseconds();
    IdleThreadLateness idle;
    auto lastTickAt = IdleThreadLateness::Clock::now();
    std::vector<Tick> ticks;
    ticks.reserve(1 << 16);
    bool inEnd = false;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(TickMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        const auto at = IdleThreadLateness::Clock::now();
        const long long wait = runQueue.nanoseconds();
        const qint64 waitedMs = wait >= 0 && lastWait >= 0 ? (wait - lastWait) / 1000000 : 0;
        ticks.push_back({lastTickAt, at, std::max<qint64>(0, now - lastTick - TickMs), waitedMs, inEnd});
        lastTick = now;
        lastWait = wait;
        lastTickAt = at;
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
                                                        lastWait = runQueue.nanoseconds();
                                                        lastTickAt = IdleThreadLateness::Clock::now();
                                                        ticker.start();
                                                    });
    NotificationCenter::defaultCenter().addObserver(VeskUpload::FailedNotification, [&](const Notification&) {
        std::fprintf(stderr, "upload failed\n");
        app.exit(1);
    });
    // KIVRA_BENCH_BLOCK_MS: the main thread is held that long (reading a file
    // in a loop) when the upload completes, to see the measure catch it.
    const int blockMs = qEnvironmentVariableIntValue("KIVRA_BENCH_BLOCK_MS");
    NotificationCenter::defaultCenter().addObserver(VeskUpload::CompletedNotification,
                                                    [&](const Notification&) {
                                                        endedAt = clock.elapsed();
                                                        QElapsedTimer held;
                                                        held.start();
                                                        while (held.elapsed() < blockMs) {
                                                            QFile source(args.at(5));
                                                            if (source.open(QIODevice::ReadOnly))
                                                                source.read(1 << 20);
                                                        }
                                                    });
    // The end includes the drop's cache file being put in place.
    NotificationCenter::defaultCenter().addObserver(
        DropCacheServices::VeskCachingFinishedNotification, [&](const Notification&) {
            if (!endedAt)
                return;
            // A few more ticks after the last step, then the numbers.
            QTimer::singleShot(500, &app, [&] {
                ticker.stop();
                idle.stop();
                qint64 worstBefore = 0, worstEnd = 0, ownBefore = 0, ownEnd = 0;
                for (const Tick& tick : ticks) {
                    // The idle thread's wake-ups during the tick's wait, and
                    // one more period for a wake-up that came just after.
                    const qint64 machine = std::max<qint64>(
                        tick.runQueueWaitMs,
                        idle.worstBetween(tick.previous, tick.at + std::chrono::milliseconds(2 * TickMs)));
                    const qint64 own = std::max<qint64>(0, tick.lateMs - machine);
                    (tick.inEnd ? worstEnd : worstBefore) =
                        std::max(tick.inEnd ? worstEnd : worstBefore, tick.lateMs);
                    (tick.inEnd ? ownEnd : ownBefore) = std::max(tick.inEnd ? ownEnd : ownBefore, own);
                }
                std::printf("%lld %lld %lld %lld %lld %lld\n", static_cast<long long>(endedAt),
                            static_cast<long long>(worstEnd), static_cast<long long>(worstBefore),
                            static_cast<long long>(ticks.size()), static_cast<long long>(ownEnd),
                            static_cast<long long>(ownBefore));
                status = 0;
                app.exit(0);
            });
        });
    VeskUploadController::sharedController().uploadFile(file);
    const int code = app.exec();
    return code == 0 ? status : code;
}
