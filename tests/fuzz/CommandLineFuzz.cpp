// What a later start hands over: its command line and the addresses on it,
// and the "orvane" commands those addresses name.
#include "fuzz/FuzzTarget.h"

#include "shell/KivraCommandLine.h"
#include "shell/VeskURLSchemeManager.h"

#include <QUrl>

namespace {

QList<QByteArray> seeds()
{
    return {
        QByteArrayLiteral("orvane://screenshot"),
        QByteArrayLiteral("--upload\n/tmp/a file.png\nfile:///tmp/b.png"),
        QByteArrayLiteral("-platform\noffscreen\n--\n-odd\norvane://uploadFromPasteboard?x=1"),
        QByteArrayLiteral("orvane://auth?token=abc&refresh_token=def"),
    };
}

} // namespace

KIVRA_FUZZ_LIMITS_WITH_SEEDS(1, 512, seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One argument a line.
    const QStringList arguments = QString::fromUtf8(kivraFuzzBytes(data, size)).split(QLatin1Char('\n'));
    const KivraCommandLine line = KivraCommandLine::parse(arguments, QStringLiteral("/tmp"));
    if (line.action == KivraCommandLine::Action::Error && line.error.isEmpty())
        __builtin_trap();
    for (const QString& address : line.handOver())
        VeskURLSchemeManager::commandFor(QUrl(address));
    for (const QString& argument : arguments)
        VeskURLSchemeManager::commandFor(QUrl(argument));
    return 0;
}
