// Times the Permissions pane's five answers (screen, camera, microphone,
// updates, accessibility, read afresh) on the main thread and prints the
// median of the runs in milliseconds. Used by tools/bench/permissions.sh; not
// a test. Usage: permissions_bench [runs]
#include "settings/VeskPermissionsManager.h"
#include "settings/VeskPermissionsViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPixmap>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    VeskPermissionsViewController pane;
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        // What the pane does when Kivra becomes active.
        VeskPermissionsManager::shared().refreshAccessibilityPermission();
        pane.checkEntitlements();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    const bool granted = pane.status(int(PermissionType::screenRecording))->property("granted").toBool() &&
                         pane.status(int(PermissionType::audio))->property("granted").toBool();
    // With KIVRA_BENCH_SHOT naming a file, the pane as it shows the last
    // answers is saved there, to be looked at.
    const QString shot = qEnvironmentVariable("KIVRA_BENCH_SHOT");
    if (!shot.isEmpty()) {
        pane.show();
        QCoreApplication::processEvents();
        pane.grab().save(shot);
    }
    std::printf("%.3f %s\n", times[times.size() / 2], granted ? "granted" : "refused");
    return 0;
}
