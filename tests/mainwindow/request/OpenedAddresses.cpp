/*
 * Routes http and https addresses from QDesktopServices to the open slot while an instance lives,
 * and removes both handlers when it is destroyed.
 */
#include "mainwindow/request/OpenedAddresses.h"

#include <QDesktopServices>

OpenedAddresses::OpenedAddresses()
{
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
}

OpenedAddresses::~OpenedAddresses()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}
