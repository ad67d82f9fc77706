#include "fuzz/FuzzTarget.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

QString& freshFolder()
{
    static QString folder;
    return folder;
}

void removeFreshFolder()
{
    if (!freshFolder().isEmpty())
        QDir(freshFolder()).removeRecursively();
}

void useFreshFolders()
{
    char pattern[] = "/tmp/kivra-fuzz-XXXXXX";
    const char* home = mkdtemp(pattern);
    if (!home) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    const std::string base(home);
    freshFolder() = QString::fromStdString(base);
    std::atexit(removeFreshFolder);
    setenv("HOME", home, 1);
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const std::string folder = base + "/" + name;
        QDir().mkpath(QString::fromStdString(folder));
        QFile::setPermissions(QString::fromStdString(folder),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setenv(name, folder.c_str(), 1);
    }
    // No desktop session: nothing a parser does may reach one.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

} // namespace

int kivraFuzzInitialize(int* argc, char*** argv, int seconds, int megabytes, QList<QByteArray> (*seeds)())
{
    useFreshFolders();
    static int qtArgc = 1;
    static char name[] = "kivra-fuzz";
    static char* qtArgv[] = {name, nullptr};
    // Never destroyed: the parsers' singletons come to life during the inputs,
    // after the application object, and so are destroyed before it at exit;
    // its post routines, which some of them register, would then touch them.
    // (In Kivra the application object ends with main(), before any of them.)
    static QApplication* application = new QApplication(qtArgc, qtArgv);
    Q_UNUSED(application);

    if (const char* folder = std::getenv("KIVRA_FUZZ_WRITE_SEEDS")) {
        const QList<QByteArray> inputs = seeds ? seeds() : QList<QByteArray>();
        QDir().mkpath(QString::fromLocal8Bit(folder));
        for (qsizetype i = 0; i < inputs.size(); ++i) {
            QFile file(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("seed-%1").arg(i)));
            if (!file.open(QIODevice::WriteOnly) || file.write(inputs.at(i)) != inputs.at(i).size())
                std::exit(1);
        }
        std::printf("%lld seeds written to %s\n", static_cast<long long>(inputs.size()), folder);
        std::exit(0);
    }

    // The limits go first, so that flags on the command line can still change them.
    static std::vector<std::string> limits = {
        "-timeout=" + std::to_string(seconds),
        "-rss_limit_mb=" + std::to_string(megabytes),
        "-malloc_limit_mb=" + std::to_string(megabytes),
    };
    static std::vector<char*> arguments;
    arguments.push_back((*argv)[0]);
    for (std::string& limit : limits)
        arguments.push_back(limit.data());
    for (int i = 1; i < *argc; ++i)
        arguments.push_back((*argv)[i]);
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size()) - 1;
    *argv = arguments.data();
    return 0;
}

QByteArray kivraFuzzBytes(const uint8_t* data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}
