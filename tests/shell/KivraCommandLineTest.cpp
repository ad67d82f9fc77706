// kivra's command line, read before anything starts.
#include "shell/KivraCommandLine.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {
using Action = KivraCommandLine::Action;

struct Case
{
    QStringList arguments;
    Action action;
    QStringList addresses;
    QString error;
    bool platformGiven = false;
};
} // namespace

TEST(KivraCommandLineTest, ReadsOptionsAddressesAndFiles)
{
    const QString cwd = QStringLiteral("/home/ana/Pictures");
    const Case cases[] = {
        {{}, Action::Run, {}, {}},
        {{"--help"}, Action::Help, {}, {}},
        {{"-h"}, Action::Help, {}, {}},
        {{"--version"}, Action::Version, {}, {}},
        // Asking for help never starts or hands anything over.
        {{"orvane://flyout", "--help"}, Action::Help, {}, {}},
        {{"--version", "--help"}, Action::Help, {}, {}},
        {{"orvane://screenshot", "file:///tmp/a%20b.png"},
         Action::Run,
         {"orvane://screenshot", "file:///tmp/a%20b.png"},
         {}},
        // Paths become the addresses of absolute files, whatever they hold.
        {{"shot 1.png", "../Documents/100%.pdf", "/tmp/x.txt"},
         Action::Run,
         {"file:///home/ana/Pictures/shot%201.png", "file:///home/ana/Documents/100%25.pdf",
          "file:///tmp/x.txt"},
         {}},
        // After "--" everything is a file, even what looks like an option.
        {{"--", "--help", "-x"},
         Action::Run,
         {"file:///home/ana/Pictures/--help", "file:///home/ana/Pictures/-x"},
         {}},
        // Qt's own options pass, with their values.
        {{"-platform", "offscreen", "orvane://flyout"}, Action::Run, {"orvane://flyout"}, {}, true},
        {{"--platform=offscreen", "-reverse", "-style=fusion"}, Action::Run, {}, {}, true},
        {{"-display", ":3"}, Action::Run, {}, {}},
        // Anything else is refused in one line.
        {{"--bogus"}, Action::Error, {}, "unknown option '--bogus'"},
        {{"orvane://flyout", "-v"}, Action::Error, {}, "unknown option '-v'"},
        {{"--help=yes"}, Action::Error, {}, "unknown option '--help=yes'"},
        {{"-reverse=1"}, Action::Error, {}, "unknown option '-reverse=1'"},
        {{"-platform"}, Action::Error, {}, "option '-platform' needs a value"},
        {{"-"}, Action::Error, {}, "reading from standard input is not supported"},
    };
    for (const Case& entry : cases) {
        const KivraCommandLine line = KivraCommandLine::parse(entry.arguments, cwd);
        const std::string what = entry.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(line.action, entry.action) << what;
        EXPECT_EQ(line.addresses, entry.addresses) << what;
        EXPECT_EQ(line.error, entry.error) << what;
        EXPECT_EQ(line.platformGiven, entry.platformGiven) << what;
    }
}

// "Upload with Kivra" runs "kivra --upload %F": the running instance gets the
// files behind a marker, so that they go up from the service entry; with none
// the marker alone asks for the desktop's selection.
TEST(KivraCommandLineTest, UploadHandsItsFilesOverBehindTheMarker)
{
    const QString cwd = QStringLiteral("/home/ana");
    struct UploadCase
    {
        QStringList arguments;
        bool upload;
        QStringList handOver;
    };
    const UploadCase cases[] = {
        {{"--upload", "a.png", "/tmp/b c.txt"},
         true,
         {"--upload", "file:///home/ana/a.png", "file:///tmp/b%20c.txt"}},
        {{"--upload"}, true, {"--upload"}},
        {{"a.png"}, false, {"file:///home/ana/a.png"}},
        {{"--upload", "--help"}, false, {}},
    };
    for (const UploadCase& entry : cases) {
        const KivraCommandLine line = KivraCommandLine::parse(entry.arguments, cwd);
        const std::string what = entry.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(line.upload, entry.upload) << what;
        EXPECT_EQ(line.handOver(), entry.handOver) << what;
    }
}

// A file named on the command line that does not exist is reported as its
// plain path (nothing is started then); addresses other than "file:" and
// files that exist are not.
TEST(KivraCommandLineTest, NamesTheFilesThatDoNotExist)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile present(folder.filePath("here.png"));
    ASSERT_TRUE(present.open(QIODevice::WriteOnly));
    present.close();
    const QString missing = folder.filePath("gone file.png");
    const struct
    {
        QStringList arguments;
        QStringList missingFiles;
    } cases[] = {
        {{"here.png", "orvane://flyout", "https://example.test/x"}, {}},
        {{"gone file.png"}, {missing}},
        {{"--upload", "here.png", QUrl::fromLocalFile(missing).toString()}, {missing}},
        {{"gone file.png", "--help"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(KivraCommandLine::parse(c.arguments, folder.path()).missingFiles, c.missingFiles);
    }
}
