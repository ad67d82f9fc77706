// Records the whole X display for a number of seconds with the recording
// engine at quality 0 (no sound) and prints the CPU time and peak memory of the
// process. With a window count as third argument it first shows that many
// windows of its own, which the recording leaves out (the frames are then
// composed without them). Driven by tools/bench/record.sh; a benchmark, not a
// test.
#include "ProcessStatus.h"
#include "foundation/VeskPreferences.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "recordings/RecordSCK.h"
#include "recordings/SCContext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPalette>
#include <QThread>
#include <QWidget>

#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {
bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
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
    const int ownWindows = argc > 3 ? std::atoi(argv[3]) : 0;
    if (ownWindows == 0)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: record_bench <seconds> <folder> [own windows]\n");
        return 2;
    }
    std::vector<std::unique_ptr<QWidget>> windows;
    for (int i = 0; i < ownWindows; ++i) {
        auto window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        window->setAutoFillBackground(true);
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, QColor::fromHsv((i * 70) % 360, 200, 230));
        window->setPalette(palette);
        window->setGeometry(100 + i * 300, 700, 280, 200);
        window->show();
        windows.push_back(std::move(window));
    }
    if (ownWindows > 0 && !waitUntil(
                              [&] {
                                  return std::all_of(windows.begin(), windows.end(),
                                                     [](const auto& w) { return w->isVisible(); });
                              },
                              10000))
        return 1;
    const int seconds = QString::fromLocal8Bit(argv[1]).toInt();
    // The engine's log (frame counts among it) on standard error.
    Log::addSink(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    VeskPreferences::setRecordInHD(true);
    VeskPreferences::setRecordVideoQuality(0);
    VeskPreferences::setSystemAudioEnabled(false);
    VeskPreferences::setRecordWithSound(false);

    std::optional<RecordResult> content;
    SCContext::updateAvailableContent([&](RecordResult result) { content = result; });
    if (!waitUntil([&] { return content.has_value(); }, 10000) || !content->result())
        return 1;
    auto engine = std::make_shared<RecordSCK>(nullptr, QString::fromLocal8Bit(argv[2]));
    std::optional<RecordResult> prepared;
    engine->prepRecord(QStringLiteral("display"), std::nullopt,
                       [&](RecordResult result) { prepared = result; });
    if (!waitUntil([&] { return prepared.has_value(); }, 15000) || !prepared->result()) {
        std::fprintf(stderr, "start failed: %s\n",
                     qPrintable(prepared ? prepared->errorMessage().value_or("") : ""));
        return 1;
    }
    waitUntil([] { return false; }, seconds * 1000);
    engine->stopGlobalMouseMonitor();
    bool done = false;
    SCContext::stopRecordingWithCompletion([&done] { done = true; });
    waitUntil([&done] { return done; }, 60000);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("cpu %.2f peak_kb %ld file %s\n", cpu, processStatusKb("VmHWM:"),
                qPrintable(SCContext::filePath().value_or(QString())));
    return 0;
}
