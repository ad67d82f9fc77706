/*
 * Offers the ways to share links, which is e-mail when the desktop names a handler for mailto
 * addresses: the links are packed into such an address and the desktop opens it.
 */
#include "dropsui/client/SharingService.h"

#include <QDesktopServices>
#include <QProcess>

#include <mutex>

SharingService::SharingService(QString title, QIcon icon, std::function<bool(const QList<QUrl>&)> perform)
    : m_title(std::move(title)), m_icon(std::move(icon)), m_perform(std::move(perform))
{
}

namespace {
// Asked once per run, with a time limit: the desktop's handler of mail addresses.
bool hasMailProgram()
{
    static bool found = false;
    static std::once_flag asked;
    std::call_once(asked, [] {
        QProcess query;
        query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                                 QStringLiteral("x-scheme-handler/mailto")});
        // The first caller may block here for up to a second. A time-out or an xdg-mime that does
        // not start counts as no mail program, and that answer stays until the process ends.
        if (query.waitForFinished(1000))
            found = query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
        else
            query.kill();
    });
    return found;
}
} // namespace

QUrl SharingService::mailtoAddress(const QList<QUrl>& items)
{
    QStringList lines;
    for (const QUrl& url : items)
        lines << url.toString(QUrl::FullyEncoded);
    // A newline becomes %0A and an & inside a link %26, so a link's own query cannot end the body
    // early.
    return QUrl::fromEncoded("mailto:?body=" + QUrl::toPercentEncoding(lines.join(QLatin1Char('\n'))));
}

SharingService SharingService::email()
{
    return SharingService(QStringLiteral("Email"), QIcon::fromTheme(QStringLiteral("mail-message-new")),
                          [](const QList<QUrl>& items) {
                              return !items.isEmpty() && QDesktopServices::openUrl(mailtoAddress(items));
                          });
}

QList<SharingService> SharingService::available()
{
    if (hasMailProgram())
        return {email()};
    return {};
}
