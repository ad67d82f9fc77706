/*
 * Registers one static object as Qt's handler for four URL schemes and passes each address it
 * receives to DesktopOpener::runOpener().
 */
#include "platform/desktop/DesktopUrlHandler.h"

#include "platform/desktop/DesktopOpener.h"

#include <QDesktopServices>
#include <QStringList>

namespace {
const QStringList& schemes()
{
    static const QStringList handled{QStringLiteral("http"), QStringLiteral("https"),
                                     QStringLiteral("mailto"), QStringLiteral("file")};
    return handled;
}
} // namespace

void DesktopUrlHandler::install()
{
    static DesktopUrlHandler handler;
    // Qt calls the method by its name, so open() must stay a slot taking one QUrl; renaming it
    // would not fail at compile time.
    for (const QString& scheme : schemes())
        QDesktopServices::setUrlHandler(scheme, &handler, "open");
}

void DesktopUrlHandler::uninstall()
{
    for (const QString& scheme : schemes())
        QDesktopServices::unsetUrlHandler(scheme);
}

void DesktopUrlHandler::open(const QUrl& url)
{
    DesktopOpener::runOpener(url);
}
