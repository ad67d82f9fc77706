/*
 * Turns requests to open, compose or reveal something into child processes or a D-Bus call, and
 * passes failures to one handler. An installed open, compose or reveal handler is checked first
 * and replaces the real work. The other requests build a Failure up front and give it to
 * runProgram(), whose signal handlers keep a copy and report it later from the event loop.
 * Handlers, program names and the quiet depth are process-wide state in function-local statics,
 * without locking. The quiet depth is read when the request is made, not when it fails.
 */
#include "platform/desktop/DesktopOpener.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace {
constexpr int kRevealTimeoutMs = 5000;
// What is kept of a program's output for the log and the failure.
constexpr qsizetype kMaxOutputBytes = 16 * 1024;

struct Programs
{
    QString opener = QStringLiteral("xdg-open");
    QString mailer = QStringLiteral("xdg-email");
    int waitMs = 5000;
};

// Returned by reference, so that setProgramsForTesting() can replace the whole set; the accessors
// below work the same way for the handlers.
Programs& programs()
{
    static Programs shared;
    return shared;
}

DesktopOpener::OpenHandler& openHandler()
{
    static DesktopOpener::OpenHandler handler;
    return handler;
}

DesktopOpener::RevealHandler& revealHandler()
{
    static DesktopOpener::RevealHandler handler;
    return handler;
}

DesktopOpener::ComposeHandler& composeHandler()
{
    static DesktopOpener::ComposeHandler handler;
    return handler;
}

DesktopOpener::FailureHandler& failureHandler()
{
    static DesktopOpener::FailureHandler handler;
    return handler;
}

// A depth rather than a flag, so that nested QuietFailures objects keep failures quiet until the
// outermost one is gone.
int& quietDepth()
{
    static int depth = 0;
    return depth;
}

void reportFailure(const DesktopOpener::Failure& failure)
{
    if (failure.quiet) {
        Log::info(QStringLiteral("[open] nothing opened %1 (not asked for by the user: not shown)")
                      .arg(failure.target));
        return;
    }
    if (failureHandler())
        failureHandler()(failure);
}

bool openWithFailure(const QUrl& url, const QString& file);

// The file manager did not show the file: its folder opens instead; a failure
// names the file.
void openFolderOf(const QString& path)
{
    // For "/home/u/a.png" this opens "/home/u"; the failure then has the folder as its target and
    // the file as its attachment.
    openWithFailure(QUrl::fromLocalFile(QFileInfo(path).absolutePath()), path);
}

// The program's output as it may be logged: every secret named replaced.
QString logSafe(QString output, const QStringList& secrets)
{
    for (const QString& secret : secrets) {
        // An empty search text would match between all characters and fill the output with
        // ellipses. Addresses without a query or user info do give empty entries.
        if (!secret.isEmpty())
            output.replace(secret, QStringLiteral("…"));
    }
    return output.trimmed();
}

// Runs a desktop program for one request. Its output goes to the log; an exit
// with an error, a crash or a failed start reaches the failure handler. One
// still running after the wait counts as done: it is left to run (a browser
// xdg-open runs in the foreground must not end with Kivra), its process object
// kept until it ends (never parented, so a quit leaves the program running).
bool runProgram(const QString& program, const QStringList& arguments, DesktopOpener::Failure failure,
                const QStringList& secrets)
{
    const QString path = QStandardPaths::findExecutable(program);
    const QString name = QFileInfo(program).fileName();
    if (path.isEmpty()) {
        Log::warning(
            QStringLiteral("[desktop] %1 is not installed; could not open %2").arg(name, failure.target));
        reportFailure(failure);
        return false;
    }
    auto* process = new QProcess;
    process->setProgram(path);
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::MergedChannels);
    // The child reads end-of-file at once instead of waiting for input from Kivra's terminal.
    process->setStandardInputFile(QProcess::nullDevice());
    // Shared between the handlers below, which run after this function has returned.
    auto output = std::make_shared<QByteArray>();
    auto answered = std::make_shared<bool>(false);
    QObject::connect(process, &QProcess::readyRead, process, [process, output] {
        const QByteArray bytes = process->readAll();
        // The pipe is read to the end even when nothing more is kept, so a talkative program does
        // not block on a full pipe. With 16000 bytes kept, the next chunk adds at most 384; at
        // 16384 it adds none.
        output->append(bytes.left(kMaxOutputBytes - output->size()));
    });
    // A child of the process object, so it goes with it: a program that ends before the wait is
    // over does not get the "still runs" message once its object is deleted.
    auto* wait = new QTimer(process);
    wait->setSingleShot(true);
    QObject::connect(wait, &QTimer::timeout, process, [name, failure, answered] {
        *answered = true;
        Log::info(
            QStringLiteral("[desktop] %1 still runs for %2: taken as opened").arg(name, failure.target));
    });
    QObject::connect(
        process, &QProcess::finished, process,
        [process, name, failure, output, answered, secrets](int code, QProcess::ExitStatus status) mutable {
            const QString said = logSafe(QString::fromLocal8Bit(*output), secrets);
            if (!said.isEmpty())
                Log::info(QStringLiteral("[desktop] %1 said: %2").arg(name, said));
            const bool failed = status != QProcess::NormalExit || code != 0;
            if (failed) {
                // A crash has no meaningful exit code, so it is logged as -1.
                Log::warning(QStringLiteral("[desktop] %1 could not open %2 (exit %3)")
                                 .arg(name, failure.target)
                                 .arg(status == QProcess::NormalExit ? code : -1));
                // Once the wait has run out the request was taken as opened, so a later error,
                // perhaps hours on when the browser closes, is logged but not reported.
                if (!*answered) {
                    failure.output = said;
                    reportFailure(failure);
                }
            }
            process->deleteLater();
        });
    QObject::connect(
        process, &QProcess::errorOccurred, process, [process, name, failure](QProcess::ProcessError error) {
            // A crash is also signalled through finished, where it is handled; acting on it here
            // would report it twice. A failed start never reaches finished, so this handler has to
            // report it and delete the object itself.
            if (error != QProcess::FailedToStart)
                return;
            Log::warning(QStringLiteral("[desktop] %1 did not start: %2").arg(name, process->errorString()));
            reportFailure(failure);
            process->deleteLater();
        });
    process->start();
    // start() may already have signalled a failed start, but deleteLater() waits for the event
    // loop, so the process and its timer still exist here.
    wait->start(programs().waitMs);
    return true;
}

// The user's own browser for web addresses, as the desktop's tools honour
// it: the first program of $BROWSER (a list separated by ':', each entry a
// command where "%s" stands for the address, or the address goes last) that
// is installed. False when none is set or found.
bool browserCommand(const QString& address, QString* program, QStringList* arguments)
{
    const QString list = qEnvironmentVariable("BROWSER");
    // With BROWSER set to "foo:firefox --new-tab %s" and no foo installed, the second entry is
    // chosen: program "firefox", arguments "--new-tab" and the address. The outputs are written
    // only when an entry is found.
    for (const QString& entry : list.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // Splits at spaces but honours quotes. The address is put in after the split, so its
        // characters cannot break it into more arguments.
        QStringList words = QProcess::splitCommand(entry);
        if (words.isEmpty() || QStandardPaths::findExecutable(words.first()).isEmpty())
            continue;
        *program = words.takeFirst();
        bool placed = false;
        for (QString& word : words) {
            if (word.contains(QLatin1String("%s"))) {
                word.replace(QLatin1String("%s"), address);
                placed = true;
            }
        }
        if (!placed)
            words.append(address);
        *arguments = words;
        return true;
    }
    return false;
}

// Shared by runOpener() and the folder fallback of revealFile(). It starts a program directly and
// does not go through QDesktopServices, where DesktopUrlHandler would lead straight back here.
bool openWithFailure(const QUrl& url, const QString& file)
{
    if (openHandler()) {
        openHandler()(url);
        return true;
    }
    DesktopOpener::Failure failure;
    failure.target = DesktopOpener::shownAddress(url);
    failure.attachment = file;
    // Stored now, because the failure may arrive after the QuietFailures object of the caller is
    // gone.
    failure.quiet = quietDepth() > 0;
    if (url.isLocalFile()) {
        failure.kind = DesktopOpener::Failure::Folder;
    } else if (url.scheme() == QLatin1String("mailto")) {
        failure.kind = DesktopOpener::Failure::Mail;
        // The path of a mailto address is the recipient alone, without the subject or body in its
        // query.
        failure.target = url.path();
    }
    // xdg-open takes a local file by its path; the query never reaches the log.
    const QString argument = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    // The query is listed encoded and decoded, since a program may print it either way; logSafe()
    // replaces both in the output.
    const QStringList secrets =
        url.isLocalFile() ? QStringList()
                          : QStringList{url.query(QUrl::FullyEncoded), url.query(QUrl::FullyDecoded),
                                        url.userInfo(QUrl::FullyEncoded)};
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    QString browser;
    QStringList browserArguments;
    if (web && browserCommand(argument, &browser, &browserArguments))
        return runProgram(browser, browserArguments, failure, secrets);
    return runProgram(programs().opener, {argument}, failure, secrets);
}
} // namespace

DesktopOpener::QuietFailures::QuietFailures()
{
    ++quietDepth();
}

DesktopOpener::QuietFailures::~QuietFailures()
{
    --quietDepth();
}

QString DesktopOpener::shownAddress(const QUrl& url)
{
    if (url.isLocalFile())
        return url.toLocalFile();
    // User info goes first, then the "token" items: a query of "token=abc&id=5" is shown as
    // "id=5".
    QUrl shown = url.adjusted(QUrl::RemoveUserInfo);
    QUrlQuery query(shown);
    if (query.hasQueryItem(QStringLiteral("token"))) {
        query.removeAllQueryItems(QStringLiteral("token"));
        shown.setQuery(query);
        // A null query, unlike an empty one, also removes the "?", so an address whose only item
        // was the token ends at its path.
        if (query.isEmpty())
            shown.setQuery(QString());
    }
    return shown.toString();
}

bool DesktopOpener::openUrl(const QUrl& url)
{
    if (openHandler()) {
        openHandler()(url);
        return true;
    }
    // Failures that happen later, inside a started program, do not come back through this result;
    // with DesktopUrlHandler installed, runProgram() reports them.
    if (QDesktopServices::openUrl(url))
        return true;
    Log::warning(QStringLiteral("[desktop] could not open %1").arg(shownAddress(url)));
    Failure failure;
    failure.target = shownAddress(url);
    failure.kind = url.isLocalFile() ? Failure::Folder : Failure::Address;
    reportFailure(failure);
    return false;
}

bool DesktopOpener::runOpener(const QUrl& url)
{
    return openWithFailure(url, QString());
}

bool DesktopOpener::composeEmail(const Email& email)
{
    if (composeHandler()) {
        composeHandler()(email);
        return true;
    }
    Failure failure;
    failure.kind = Failure::Mail;
    failure.target = email.recipient;
    failure.attachment = email.attachment;
    // Each value is its own argument and no shell is involved here, so spaces and quotes in the
    // subject or body need no escaping. The recipient goes last, after the options.
    QStringList arguments{QStringLiteral("--utf8"), QStringLiteral("--subject"), email.subject};
    if (!email.body.isEmpty())
        arguments << QStringLiteral("--body") << email.body;
    if (!email.attachment.isEmpty())
        arguments << QStringLiteral("--attach") << email.attachment;
    arguments << email.recipient;
    Log::info(QStringLiteral("[desktop] composing an e-mail to %1%2")
                  .arg(email.recipient,
                       email.attachment.isEmpty() ? QString() : QStringLiteral(" with ") + email.attachment));
    return runProgram(programs().mailer, arguments, failure, {});
}

void DesktopOpener::revealFile(const QString& path)
{
    if (revealHandler()) {
        revealHandler()(path);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus there is no file manager to ask, so the folder opens straight away.
    if (!bus.isConnected()) {
        openFolderOf(path);
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, which is left empty.
    message << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // The call does not block: an error reply, a missing service or a timeout after 5000 ms all
    // arrive as an error in the handler, which opens the folder instead. The watcher has no parent
    // and deletes itself there.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, kRevealTimeoutMs));
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, watcher, [path](QDBusPendingCallWatcher* call) {
            const QDBusPendingReply<> reply = *call;
            if (reply.isError()) {
                Log::info(QStringLiteral("[desktop] file manager did not reveal %1: %2, opening its folder")
                              .arg(path, reply.error().message()));
                openFolderOf(path);
            }
            call->deleteLater();
        });
}

void DesktopOpener::setOpenHandler(OpenHandler handler)
{
    openHandler() = std::move(handler);
}

void DesktopOpener::setRevealHandler(RevealHandler handler)
{
    revealHandler() = std::move(handler);
}

void DesktopOpener::setComposeHandler(ComposeHandler handler)
{
    composeHandler() = std::move(handler);
}

void DesktopOpener::setFailureHandler(FailureHandler handler)
{
    failureHandler() = std::move(handler);
}

void DesktopOpener::setProgramsForTesting(const QString& opener, const QString& mailer, int waitMs)
{
    programs() = Programs{opener, mailer, waitMs};
}
