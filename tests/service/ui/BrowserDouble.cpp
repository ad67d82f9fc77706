/*
 * While it lives, this object takes the process-wide http and https handlers, so an address opened
 * through QDesktopServices lands in its list and no real browser starts. The destructor gives both
 * schemes back.
 */
#include "service/ui/BrowserDouble.h"

#include <QDesktopServices>

BrowserDouble::BrowserDouble()
{
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
}

BrowserDouble::~BrowserDouble()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void BrowserDouble::refuseToOpen()
{
    // Registering again replaces the handler for the scheme. With no such method to invoke,
    // QDesktopServices::openUrl() returns false and nothing is added to the list.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "noSuchMethod");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "noSuchMethod");
}
