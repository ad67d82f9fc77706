// "orvane" addresses as any program (or web page) hands them to a running
// Kivra: each runs through VeskURLSchemeManager::handleUrl as the application
// does, with the application's services writing down what they are asked.
#include "fuzz/FuzzTarget.h"

#include "foundation/ApplicationServices.h"
#include "service/SignInState.h"
#include "shell/VeskURLSchemeManager.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QUrlQuery>

#include <memory>

namespace {

class RecordingServices final : public ApplicationServices
{
public:
    void notifyError(const QString&, const QString&) override { ++requests; }
    void showModalAlert(const QString&, const QString&) override { ++requests; }
    void signOut(const QString&) override { ++requests; }
    void showMainWindow() override { ++requests; }
    void loadAuthInProgress() override { ++requests; }
    void loadAuth(bool) override { ++requests; }
    void showPreferences(const QString&) override { ++requests; }
    void uploadFromPasteboard() override { ++requests; }
    void takeScreenshot() override { ++requests; }
    void recordScreen(bool) override { ++requests; }
    void annotate(const QString&) override { ++requests; }
    void recordWebcam() override { ++requests; }
    void openDropNamed(const QString& name) override
    {
        ++requests;
        opened = name;
    }
    int requests = 0;
    QString opened;
};

// Secrets the address carries beside what the fuzzer chose: none may reach the log.
const QString PasswordMarker = QStringLiteral("fuzz-password-5c1e");
const QString TokenMarker = QStringLiteral("fuzz-token-93b7");

QList<QByteArray> seeds()
{
    return {
        QByteArrayLiteral("orvane://screenshot"),
        QByteArrayLiteral("orvane://screen_recording"),
        QByteArrayLiteral("orvane://uploadFromPasteboard"),
        QByteArrayLiteral("orvane://auth?token=abc&refresh_token=def"),
        QByteArrayLiteral("orvane://file/Some%20Drop.png"),
        QByteArrayLiteral("file:///tmp/shot.png"),
        QByteArrayLiteral("orvane://annotate/abc123"),
        QByteArrayLiteral("orvane://preferences"),
        QByteArrayLiteral("orvane://unknown/path?secret=1#f"),
        QByteArrayLiteral("ORVANE://FlyOut"),
    };
}

} // namespace

// One address is judged in time linear in its length.
KIVRA_FUZZ_LIMITS_WITH_SEEDS(1, 512, seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const auto services = [] {
        auto made = std::make_shared<RecordingServices>();
        ApplicationServices::install(made);
        VeskURLSchemeManager::setAppIsReady(true);
        // No sign-in was started here: a sign-in address must change nothing.
        SignInState::reset();
        return made;
    }();
    services->requests = 0;
    services->opened.clear();

    QUrl url(QString::fromUtf8(kivraFuzzBytes(data, size)));
    if (!url.host().isEmpty())
        url.setPassword(PasswordMarker);
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("refresh_token"), TokenMarker);
    url.setQuery(query);

    LogCapture log;
    const VeskURLSchemeManager::Command command = VeskURLSchemeManager::commandFor(url);
    VeskURLSchemeManager::handleUrl(url);
    QCoreApplication::processEvents();

    for (const LogCapture::Line& line : log.lines()) {
        if (line.message.contains(PasswordMarker) || line.message.contains(TokenMarker))
            __builtin_trap();
    }
    // One request at most, and none for an unknown address, a sign-in nobody
    // started or an annotation with nobody signed in.
    if (services->requests > 1)
        __builtin_trap();
    switch (command) {
    case VeskURLSchemeManager::NotFound:
    case VeskURLSchemeManager::Auth:
    case VeskURLSchemeManager::Annotate:
        if (services->requests != 0)
            __builtin_trap();
        break;
    case VeskURLSchemeManager::File:
        if (services->requests == 1 &&
            (services->opened.isEmpty() || services->opened.contains(QLatin1Char('/'))))
            __builtin_trap();
        break;
    default:
        if (services->requests != 1)
            __builtin_trap();
        break;
    }
    return 0;
}
