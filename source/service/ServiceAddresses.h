#pragma once

#include <QString>
#include <QUrl>

// The addresses of the web service the windows of the service client use,
// and the production and staging forms the environment switch moves between.
//
// Download host: the pages the application embeds (the sign-in page) live on
// the service's download host. It is the "downloadsurl" setting when one is
// stored, else the base address ("baseurl", else the default address) followed
// by "/downloads". Its address therefore always contains "downloads", which is
// how the sign-in view tells its own pages from links that belong in the
// browser; the local service serves the sign-in page under "/downloads".
//
// Staging: the production service lives at "https://kivra.example"; its
// staging form puts "staging." before the domain ("https://staging.kivra.example",
// "https://api.staging.kivra.example"). An address counts as staging when it
// contains ".staging" or its host begins with "staging.".
class ServiceAddresses
{
public:
    static QString defaultAddress();
    // The part of the service's host names that the staging switch rewrites.
    static QString domainLabel();
    static QString stagingServiceAddress();
    static QString stagingDownloadHost();

    // "<default address>/client_oauth"
    static QString defaultLoginAddress();
    // "<default address>/api/v4/clients/mac/current-version"
    static QString defaultFeedAddress();
    // "<staging download host>/mac/alpha/appcast.xml"
    static QString stagingAlphaFeedAddress();
    // "<staging service address>/api/v4/clients/mac/current-version"
    static QString stagingServiceFeedAddress();

    // The "baseurl" setting when it holds a text, else the default address.
    static QString baseAddress();
    // See the class comment; never ends in "/".
    static QString downloadHost();
    // "<download host>/webviews/login-kivra/index.html?version=<short version>"
    // followed by "&env=staging" in the staging environment.
    static QString signInPageAddress();

    static bool isStagingAddress(const QString& address);
    // Every occurrence of the domain label gets "staging." in front; an address
    // already in staging form is answered unchanged.
    static QString stagingForm(const QString& address);
    // Removes every ".staging" and a "staging." that begins the host.
    static QString productionForm(const QString& address);
};
