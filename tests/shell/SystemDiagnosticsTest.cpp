/*
 * Checks how the system reports are built from raw text: memory fields, free disk space, processor
 * details and the list of display controllers. Parsers are given sample text or files under a test
 * folder, so most results do not depend on the machine running them. The profile test combines the
 * pieces by replacing the system folders, the screen list and the program runner before gather()
 * is called. Values that cannot be learned are expected to be absent, not empty or guessed.
 */
#include "shell/KivraSystemInfo.h"
#include "shell/KivraSystemProfile.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {
void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

const QByteArray Meminfo = "MemTotal:       16384000 kB\n"
                           "MemFree:         1048576 kB\n"
                           "Active:          2097152 kB\n"
                           "Inactive:        1048576 kB\n"
                           "Unevictable:       524288 kB\n"
                           "HugePages_Total:       0\n";

// The first and last lines must be skipped. The last one also contains the word "controller", so
// matching on that word alone would list the Wi-Fi card as a display.
const QByteArray TwoDisplays = "00:00.0 Host bridge: Intel Corporation Device 9b61\n"
                               "00:02.0 VGA compatible controller: Intel Corporation UHD Graphics\n"
                               "01:00.0 3D controller: NVIDIA Corporation GP108M\n"
                               "02:00.0 Network controller: Intel Corporation Wi-Fi 6 AX201\n";
} // namespace

class SystemDiagnosticsTest : public KivraTest
{
protected:
    QString root() const { return TestEnvironment::root() + QStringLiteral("/machine"); }
};

TEST_F(SystemDiagnosticsTest, MemoryReportsUseActiveInactiveAndUnevictableAsUsed)
{
    writeFile(root() + "/meminfo", Meminfo);
    writeFile(root() + "/status", "Name:\tkivra\nVmRSS:\t  204800 kB\nThreads:\t9\n");
    const auto meminfo = KivraSystemInfo::readKilobyteFields(root() + "/meminfo");
    // The file counts in kB and the parsed values are bytes, hence the factor of 1024.
    EXPECT_EQ(meminfo.value("Active"), 2097152LL * 1024);
    EXPECT_FALSE(meminfo.contains("HugePages_Total")); // no unit: not a size

    // Used is Active 2 GB, Inactive 1 GB and Unevictable 0.5 GB, together 3.50 GB. Total is that
    // plus the free 1 GB, so 4.50 GB, and not the MemTotal line.
    EXPECT_EQ(KivraSystemInfo::memoryStatsReport(meminfo),
              QStringLiteral("Memory VM Report:\n  Total: 4.50 GB\n  Used: 3.50 GB\n  Free: 1.00 GB"));
    // MemTotal is 16384000 kB, or 15.625 GB, and appears as 15G, so the value is cut off and not
    // rounded. The process holds 204800 kB, which is exactly 200M.
    EXPECT_EQ(
        KivraSystemInfo::memoryUsageReport(meminfo, KivraSystemInfo::readKilobyteFields(root() + "/status")),
        QStringLiteral("Memory Usage Report: 15G (System), 200M (Kivra)"));

    // A field missing: no VM report (the caller logs the failure).
    auto partial = meminfo;
    partial.remove("Unevictable");
    EXPECT_FALSE(KivraSystemInfo::memoryStatsReport(partial).has_value());
    EXPECT_TRUE(KivraSystemInfo::readKilobyteFields(root() + "/missing").isEmpty());
}

TEST_F(SystemDiagnosticsTest, LowDiskSpaceIsBelowTenGigabytes)
{
    EXPECT_TRUE(KivraSystemInfo::isLowDiskSpace(0.0));
    EXPECT_TRUE(KivraSystemInfo::isLowDiskSpace(9.99));
    // The limit itself does not count as low: 9.99 does, 10.0 does not.
    EXPECT_FALSE(KivraSystemInfo::isLowDiskSpace(10.0));
    EXPECT_FALSE(KivraSystemInfo::isLowDiskSpace(250.0));
    // The home folder's file system answers something sensible.
    const double free = KivraSystemInfo::getFreeHddSpace();
    EXPECT_GT(free, 0.0);
    EXPECT_EQ(KivraSystemInfo::isLowDiskSpace(), free < 10.0);
}

TEST_F(SystemDiagnosticsTest, HyperThreadingAndDisplayControllersAreReadFromTheirReports)
{
    const struct
    {
        const char* cpuinfo;
        std::optional<QString> answer;
    } cases[] = {
        {"processor\t: 0\nsiblings\t: 8\ncpu cores\t: 4\n", QStringLiteral("Enabled")},
        {"processor\t: 0\nsiblings\t: 4\ncpu cores\t: 4\n", QStringLiteral("Disabled")},
        {"processor\t: 0\nsiblings\t: 8\nprocessor\t: 1\nsiblings\t: 2\ncpu cores\t: 4\n",
         QStringLiteral("Enabled")},
        {"processor\t: 0\nmodel name\t: ARM\n", std::nullopt}, // no such fields
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KivraSystemProfile::hyperThreading(QString::fromUtf8(c.cpuinfo)), c.answer) << c.cpuinfo;

    EXPECT_EQ(KivraSystemProfile::displayControllers(QString::fromUtf8(TwoDisplays)),
              (QStringList{"Intel Corporation UHD Graphics", "NVIDIA Corporation GP108M"}));
    EXPECT_TRUE(KivraSystemProfile::displayControllers(QStringLiteral("00:00.0 Host bridge: x\n")).isEmpty());
}

TEST_F(SystemDiagnosticsTest, TheProfileLeavesOutWhatItCannotLearnAndKeepsTheRest)
{
    writeFile(root() + "/sys/class/dmi/id/product_name", "ThinkPad X1 Carbon\n");
    writeFile(root() + "/proc/cpuinfo", "siblings\t: 8\ncpu cores\t: 4\n");
    QStringList asked;
    KivraSystemProfile profile;
    // Both roots point into the test folder, so the files written above take the place of the real
    // /sys and /proc.
    profile.setRoots(root() + "/sys", root() + "/proc");
    profile.setScreenSizes([] { return QStringList{"2560 x 1440", "1920 x 1080"}; });
    profile.setRunner(
        [&asked](const QString& program, const QStringList& arguments) -> std::optional<QString> {
            // Each command is noted, so an unexpected one fails the comparison below. lspci has no
            // arguments, and trimmed() removes the space that joining leaves behind its name.
            asked << (program + u' ' + arguments.join(u' ')).trimmed();
            if (program == "lspci")
                return QString::fromUtf8(TwoDisplays);
            if (arguments == QStringList{"get-default-source"})
                return QStringLiteral("alsa_input.usb-mic\n");
            if (arguments == QStringList{"get-default-sink"})
                return QStringLiteral("alsa_output.pci-analog-stereo\n");
            // An empty optional stands for a program that could not be run.
            return std::nullopt;
        });
    // The whole map is compared, so an extra key fails as well. Line ends from files and programs
    // are gone from the values, while several controllers or screens are joined with a newline.
    EXPECT_EQ(profile.gather(),
              (QVariantMap{{"Model Id", "ThinkPad X1 Carbon"},
                           {"HyperThreading", "Enabled"},
                           {"Chipset", "Intel Corporation UHD Graphics\nNVIDIA Corporation GP108M"},
                           {"Resolution", "2560 x 1440\n1920 x 1080"},
                           {"Default Input Device", "alsa_input.usb-mic"},
                           {"Default Output Device", "alsa_output.pci-analog-stereo"}}));
    EXPECT_EQ(asked, (QStringList{"lspci", "pactl get-default-source", "pactl get-default-sink"}));

    // No DMI name, no lspci, no PulseAudio, no screens: only what is left.
    QFile::remove(root() + "/sys/class/dmi/id/product_name");
    profile.setRunner([](const QString&, const QStringList&) { return std::optional<QString>(); });
    profile.setScreenSizes([] { return QStringList(); });
    // Keys without a value are left out entirely; only the processor file remains to be read.
    EXPECT_EQ(profile.gather(), (QVariantMap{{"HyperThreading", "Enabled"}}));

    // A program that is not installed runs as "could not run".
    EXPECT_FALSE(KivraSystemProfile::run(QStringLiteral("kivra-no-such-program"), {}).has_value());
    // run() returns the output as it came, with its final newline; the trimming seen above happens
    // later, in gather().
    EXPECT_EQ(KivraSystemProfile::run(QStringLiteral("echo"), {QStringLiteral("a b")}),
              QStringLiteral("a b\n"));
}
