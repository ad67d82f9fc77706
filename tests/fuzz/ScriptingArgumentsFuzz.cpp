// The arguments of the D-Bus scripting commands, which any program on the
// session bus can send: a string, a number, a list or a map.
#include "fuzz/FuzzTarget.h"

#include "shell/KivraScriptingArguments.h"

#include <QVariantList>
#include <QVariantMap>

namespace {

QList<QByteArray> seeds()
{
    return {QByteArrayLiteral("s/tmp/x.png"), QByteArrayLiteral("sfile:///tmp/x.png"),
            QByteArrayLiteral("shttps://example.com/a?b=c"), QByteArrayLiteral("i42"),
            QByteArrayLiteral("l")};
}

// The first byte picks the argument's type, the rest is its text.
QVariant argumentFrom(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes.mid(1));
    switch (bytes.isEmpty() ? 's' : bytes.at(0)) {
    case 'i':
        return text.toLongLong();
    case 'l':
        return QVariantList{text};
    case 'm':
        return QVariantMap{{text, text}};
    case 'b':
        return QByteArray(bytes.mid(1));
    default:
        return text;
    }
}

} // namespace

KIVRA_FUZZ_LIMITS_WITH_SEEDS(1, 512, seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QVariant argument = argumentFrom(kivraFuzzBytes(data, size));
    for (const auto& decision :
         {KivraScriptingArguments::uploadFile(argument), KivraScriptingArguments::uploadText(argument),
          KivraScriptingArguments::bookmark(argument)}) {
        if (decision.action == KivraScriptingArguments::Action::Fail && decision.text.isEmpty())
            __builtin_trap();
    }
    return 0;
}
