#include "VeskSupportManager.h"

#include "Log.h"
#include "RollingFileSink.h"
#include "StandardFolders.h"

#include <QFile>
#include <QStringDecoder>

namespace {
constexpr int kRollSeconds = 86400;
constexpr int kFilesKept = 7;
constexpr qsizetype kMaxAttachmentCharacters = 7000032;
} // namespace

VeskSupportManager& VeskSupportManager::sharedManager()
{
    static VeskSupportManager manager;
    return manager;
}

QString VeskSupportManager::logsDirectory()
{
    return StandardFolders::stateHome() + QStringLiteral("/Kivra/Logs");
}

void VeskSupportManager::initLogger()
{
    if (m_fileLogger)
        return;
    m_fileLogger = std::make_shared<RollingFileSink>(logsDirectory(), kRollSeconds, kFilesKept);
    Log::addSink(m_fileLogger);
}

QStringList VeskSupportManager::logFiles() const
{
    return RollingFileSink::logFilesNewestFirst(m_fileLogger ? m_fileLogger->folder() : logsDirectory());
}

QString VeskSupportManager::get2LatestLogsFilesContent() const
{
    flush();
    const QStringList files = logFiles();
    QString text;
    for (int index : {1, 0}) {
        if (index >= files.size())
            continue;
        QFile file(files.at(index));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        if (bytes.isEmpty())
            continue;
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString decoded = decoder.decode(bytes);
        if (decoder.hasError())
            continue;
        text += decoded;
    }
    if (text.size() > kMaxAttachmentCharacters)
        text = text.right(kMaxAttachmentCharacters);
    return text;
}

void VeskSupportManager::flush() const
{
    Log::flush();
}
