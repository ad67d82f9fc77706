// Records the X display named by DISPLAY live for the given seconds (the live
// screen recorder: capture, H.264 and the segment writer, no upload) and
// prints "live <cpu seconds> <segments>": the CPU time of this process while
// it recorded. Used by tools/bench/live_record.sh.
#include "foundation/VeskPreferences.h"
#include "livesegments/KivraSCKHLSManager.h"
#include "recordings/SCContext.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <cstdio>

namespace {
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool spinUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 60;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath() + "/live-bench";
    QDir().mkpath(folder);
    VeskPreferences::registerDefaults();
    VeskPreferences::setRecordInHD(true);
    VeskPreferences::setRecordWithSound(false);
    VeskPreferences::setSystemAudioEnabled(false);
    VeskPreferences::setRecordVideoQuality(0);
    const auto recorder = KivraSCKHLSManager::create(QUrl::fromLocalFile(folder + "/bench.mov"), nullptr);
    std::atomic<int> started{-1};
    const double before = cpuSeconds();
    recorder->startRecording(QRectF(), 0, [&started](bool ok) { started = ok ? 1 : 0; });
    if (!spinUntil([&] { return started.load() >= 0; }, 60000) || started.load() != 1) {
        std::fprintf(stderr, "the recording did not start\n");
        return 1;
    }
    spinUntil([] { return false; }, seconds * 1000);
    recorder->stopRecording();
    recorder->waitForLockQueue(60000);
    spinUntil([] { return !SCContext::stream(); }, 30000);
    const double cpu = cpuSeconds() - before;
    std::printf("live %.2f %d\n", cpu, recorder->segmentFileCount());
    std::fflush(stdout);
    std::_Exit(0);
}
