/*
 * Turns the argument list into an action, addresses and flags in one pass, without touching a
 * display or a running instance. Each argument is tried as an address, then as one of Kivra's own
 * options, then as one of Qt's, and what matches none ends the parsing with an error. Rules that
 * depend on several arguments are checked after the loop, so the order of options does not matter
 * there. handOver() then packs the result into the list that a running instance receives.
 */
#include "shell/KivraCommandLine.h"

#include "platform/BuildInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {
struct QtOption
{
    // Without leading dashes; parse() strips one or two before it looks a name up.
    const char* name;
    // True when the option consumes the next argument, unless the value is attached with "=".
    bool takesValue;
};

// The options QApplication takes away from the command line itself; they are
// let through so that "kivra -platform offscreen" still works.
constexpr QtOption QtOptions[] = {
    {"platform", true},        {"platformpluginpath", true},
    {"platformtheme", true},   {"plugin", true},
    {"display", true},         {"geometry", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},
    {"qwindowtitle", true},    {"name", true},
    {"title", true},           {"session", true},
    {"style", true},           {"stylesheet", true},
    {"reverse", false},        {"widgetcount", false},
    {"nograb", false},         {"dograb", false},
    {"sync", false},
};

// Null when Qt has no such option here, which parse() reports as an unknown option.
const QtOption* qtOption(const QString& name)
{
    for (const QtOption& option : QtOptions) {
        if (name == QLatin1String(option.name))
            return &option;
    }
    return nullptr;
}

// "orvane://…", "file:///…", "https://…", "orvane:flyout": an address, not a path.
bool isAddress(const QString& argument)
{
    // The scheme must be followed by "://", so a file called "notes:today.txt" is still taken as a
    // path; only "orvane:" and "file:" count without the slashes.
    static const QRegularExpression withScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return withScheme.match(argument).hasMatch() || argument.startsWith(QLatin1String("orvane:")) ||
           argument.startsWith(QLatin1String("file:"));
}

// The local file an argument names, when it names one.
QString localPathOf(const QString& argument, const QString& workingFolder)
{
    // An absolute path stays as it is, a relative one starts at the caller's folder: "../a.png"
    // from /home/u/docs becomes /home/u/a.png.
    if (!isAddress(argument))
        return QDir::cleanPath(QDir(workingFolder).absoluteFilePath(argument));
    const QUrl url(argument);
    // Empty for addresses that are not local files, so parse() makes no existence check for them.
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

QString addressOf(const QString& argument, const QString& workingFolder)
{
    if (isAddress(argument))
        return argument;
    const QString path = QDir::cleanPath(QDir(workingFolder).absoluteFilePath(argument));
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}
} // namespace

KivraCommandLine KivraCommandLine::parse(const QStringList& arguments, const QString& workingFolder)
{
    KivraCommandLine line;
    // Returned directly by its callers, so parsing stops at the first error and addresses gathered
    // before it are dropped.
    const auto fail = [&line](const QString& error) {
        line.action = Action::Error;
        line.error = error;
        line.addresses.clear();
        return line;
    };
    bool optionsEnded = false;
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        const QString& argument = arguments.at(index);
        // After "--" every argument is a file or address even with a leading dash, so "-- -a.png"
        // names the file "-a.png". A lone "-" is still refused.
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            if (argument == QLatin1String("-"))
                return fail(QStringLiteral("reading from standard input is not supported"));
            // An empty name would otherwise resolve to the working folder itself and be taken as
            // something to upload.
            if (argument.isEmpty())
                continue;
            const QString path = localPathOf(argument, workingFolder);
            // Parsing goes on after a missing file, so the list ends up naming all of them.
            if (!path.isEmpty() && !QFileInfo::exists(path))
                line.missingFiles.append(path);
            line.addresses.append(addressOf(argument, workingFolder));
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            line.action = Action::Help;
            continue;
        }
        if (argument == QLatin1String("--upload")) {
            line.upload = true;
            continue;
        }
        // Only the exact marker or the marker with "=" matches; "--shortcuts" falls through and
        // ends as an unknown option.
        if (argument == ShortcutMarker || argument.startsWith(ShortcutMarker + QLatin1Char('='))) {
            // Skips the marker and the "=": for "--shortcut=recordScreenShortcut" the first 11
            // characters go and the name remains. For the bare marker the result is empty and is
            // replaced by the next argument below.
            QString key = argument.mid(ShortcutMarker.size() + 1);
            if (argument == ShortcutMarker) {
                if (index + 1 >= arguments.size())
                    return fail(QStringLiteral("option '%1' needs a shortcut's name").arg(argument));
                key = arguments.at(++index);
            }
            // Which names there are is the application's to say (main checks
            // them against the shortcuts' table); here only their form.
            static const QRegularExpression name(QStringLiteral("^[A-Za-z]{1,64}$"));
            // At least one letter is required, so "--shortcut=" fails here, and so does an option
            // that was taken as the name, such as "--upload".
            if (!name.match(key).hasMatch())
                return fail(QStringLiteral("unknown shortcut '%1'").arg(key));
            line.shortcut = key;
            continue;
        }
        if (argument == QLatin1String("--version")) {
            // Help wins over version whichever comes first.
            if (line.action != Action::Help)
                line.action = Action::Version;
            continue;
        }
        // Qt reads its options with one dash or two, and "-style=fusion" too.
        QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        // The "=" needs a name before it: in "-=x" it stands at 0, so the name stays "=x" and is
        // refused as unknown.
        const bool valueAttached = equals > 0;
        if (valueAttached)
            name.truncate(equals);
        const QtOption* option = qtOption(name);
        // An option without a value refuses one: "-sync=1" is an error while "-sync" passes.
        if (!option || (valueAttached && !option->takesValue))
            return fail(QStringLiteral("unknown option '%1'").arg(argument));
        if (option->takesValue && !valueAttached) {
            if (index + 1 >= arguments.size())
                return fail(QStringLiteral("option '%1' needs a value").arg(argument));
            // Steps over the value; otherwise "offscreen" in "-platform offscreen" would be read
            // as a file name.
            ++index;
        }
        if (name == QLatin1String("platform"))
            line.platformGiven = true;
    }
    // Checked after the loop so that files before and after --shortcut are both caught. Help and
    // version skip the check and are answered anyway.
    if (line.action == Action::Run && !line.shortcut.isEmpty() && (line.upload || !line.addresses.isEmpty()))
        return fail(QStringLiteral("--shortcut takes no files or addresses"));
    // Only help and version get here, since errors have returned already. Clearing the rest keeps
    // "kivra --version missing.png" from being refused for the missing file.
    if (line.action != Action::Run) {
        line.addresses.clear();
        line.shortcut.clear();
        line.upload = false;
        line.missingFiles.clear();
    }
    return line;
}

QStringList KivraCommandLine::handOver() const
{
    // The shortcut goes alone; parse() has refused its combination with files or --upload. With
    // --upload and no files the marker is sent by itself, which asks for the current selection.
    if (!shortcut.isEmpty())
        return {ShortcutMarker, shortcut};
    return upload ? QStringList{UploadMarker} + addresses : addresses;
}

QString KivraCommandLine::usage()
{
    // Written by hand, not built from the tables above: an option added to parse() has to be added
    // here as well.
    return QStringLiteral(
        "Usage: kivra [OPTION] [ADDRESS | FILE]...\n"
        "Kivra lives in the tray: it captures the screen, records and uploads, and\n"
        "puts the share link on the clipboard. Only one Kivra runs per user; a later\n"
        "start hands its addresses and files to the running one and ends.\n"
        "\n"
        "Arguments:\n"
        "  orvane://COMMAND   runs a command in Kivra, for example orvane://flyout\n"
        "                     (the main window), orvane://screenshot, orvane://screen_recording,\n"
        "                     orvane://uploadFromPasteboard, orvane://preferences\n"
        "  FILE               uploads the file (several files or a folder go up as one zip)\n"
        "  (none)             starts Kivra, or shows the window of the running one\n"
        "\n"
        "Options:\n"
        "  -h, --help         shows this text and ends\n"
        "      --version      shows the version and ends\n"
        "      --upload [FILE]...  uploads the files as \"Upload with Kivra\" does; without\n"
        "                     files, the text or files selected last in any application\n"
        "      --shortcut NAME  runs a global shortcut's action, as its keys do\n"
        "                     (takeScreenshotShortcut, takeFullScreenshot, recordScreenShortcut,\n"
        "                     ...: Settings > Shortcuts lists the commands); for desktops that\n"
        "                     let no application take keys\n"
        "  Qt's own options (-platform, -display, -style, ...) are passed on to Qt.\n"
        "\n"
        "Environment:\n"
        "  DISPLAY            the X11 display Kivra runs on (required)\n"
        "  XDG_CONFIG_HOME    settings: $XDG_CONFIG_HOME/Kivra/defaults.json (~/.config)\n"
        "  XDG_DATA_HOME      failed uploads and the sign-in token (~/.local/share)\n"
        "  XDG_CACHE_HOME     cached drops (~/.cache)\n"
        "  XDG_STATE_HOME     logs: $XDG_STATE_HOME/Kivra/Logs (~/.local/state)\n"
        "  XDG_RUNTIME_DIR    the socket that keeps Kivra to one instance\n"
        "  TMPDIR             temporary files, in a private kivra-<uid> folder (/tmp)\n"
        "  KIVRA_CONSOLE_INFO=1  writes the log's information lines to standard error\n"
        "                     too (errors always go there)\n"
        "  DBUS_SESSION_BUS_ADDRESS  the session bus: desktop notices, the keyring\n"
        "  QTWEBENGINE_DISABLE_SANDBOX=1  lets the sign-in page run as root (set\n"
        "                     by Kivra itself when it runs as root)\n"
        "\n"
        "Exit status: 0 when all went well, 1 when Kivra cannot start (no display),\n"
        "2 for a command line it does not understand.\n");
}

QString KivraCommandLine::versionText()
{
    return QStringLiteral("Kivra %1 (%2)").arg(BuildInfo::shortVersion(), BuildInfo::buildNumber());
}
