// The update feed as the update server (or anyone between) hands it over.
#include "fuzz/FuzzTarget.h"

#include "notifications/UpdateFeedParser.h"

namespace {

QList<QByteArray> seeds()
{
    return {
        QByteArrayLiteral("<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Kivra</title>"
                          "<item><title>Version 7.2</title><enclosure url=\"https://example.com/k.tar.xz\" "
                          "length=\"1234\" type=\"application/octet-stream\" certOrg=\"Kivra\"/></item>"
                          "<item><title>Version 7.1</title></item></channel></rss>"),
        QByteArrayLiteral("<?xml version=\"1.0\"?><feed xmlns=\"http://www.w3.org/2005/Atom\"></feed>"),
        QByteArrayLiteral("{\"items\": []}"),
    };
}

} // namespace

// The feed is read in one pass: linear in the document, no entity expansion.
KIVRA_FUZZ_LIMITS_WITH_SEEDS(1, 1024, seeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const UpdateFeedParser::Feed feed = UpdateFeedParser::parse(kivraFuzzBytes(data, size));
    // An error always says what it is.
    if (feed.kind == UpdateFeedParser::Kind::Error && feed.error.isEmpty())
        __builtin_trap();
    return 0;
}
