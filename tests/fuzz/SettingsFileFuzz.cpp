// The settings file, which another program (or a damaged disk) may have written.
#include "fuzz/FuzzTarget.h"

#include "platform/UserDefaultsFile.h"

#include <QDateTime>

namespace {

QList<QByteArray> seeds()
{
    return {UserDefaultsFile::encode({{QStringLiteral("flag"), true},
                                      {QStringLiteral("count"), qint64(3)},
                                      {QStringLiteral("ratio"), 0.5},
                                      {QStringLiteral("name"), QStringLiteral("Kivra")},
                                      {QStringLiteral("when"), QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)},
                                      {QStringLiteral("blob"), QByteArray("\x01\x02", 2)},
                                      {QStringLiteral("list"), QVariantList{1, QStringLiteral("x")}},
                                      {QStringLiteral("map"), QVariantMap{{QStringLiteral("k"), 2.5}}}})};
}

} // namespace

// A file is decoded in time linear in its size.
KIVRA_FUZZ_LIMITS_WITH_SEEDS(1, 1024, seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString problem;
    const auto values = UserDefaultsFile::decode(kivraFuzzBytes(data, size), &problem);
    if (!values && problem.isEmpty())
        __builtin_trap();
    // What was read is written and read back the same.
    if (values && UserDefaultsFile::decode(UserDefaultsFile::encode(*values)) != values)
        __builtin_trap();
    return 0;
}
