/*
 * Builds the article addresses by joining the site's address and a path.
 */
#include "foundation/SupportURLConstants.h"

QString SupportURLConstants::supportSiteHost()
{
    // Holds the scheme and no final slash, so each article path must begin with one.
    return QStringLiteral("https://support.kivra.example");
}

QString SupportURLConstants::SystemAudioHelpLink()
{
    return supportSiteHost() +
           QStringLiteral(
               "/hc/en-us/articles/32243198148759-How-Do-I-Add-Music-or-Audio-Clips-to-My-Video-Recordings");
}

QString SupportURLConstants::RecordingErrorHelpLink()
{
    return supportSiteHost() + QStringLiteral("/hc/en-us/articles/5842175631127");
}
