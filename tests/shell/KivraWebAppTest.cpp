/*
 * Checks the web address built from an account's web URL and an organisation id: how the id joins
 * the query, how it is escaped, and what is used without an account.
 */
#include "shell/KivraWebApp.h"
#include "platform/UserDefaults.h"
#include "service/VSKAccount.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

class KivraWebAppTest : public KivraTest
{
};

// The organisation goes in as a query item: an address without a query must
// not end up as ".../dashboard&organization_id=7".
TEST_F(KivraWebAppTest, AddsTheOrganisationAsAQueryItem)
{
    // The signed-out case has no account to supply a web URL, so its expected address starts from
    // this stored base.
    UserDefaults::standard().setString(QStringLiteral("baseurl"), QStringLiteral("https://kivra.example"));
    const auto account = [](const QString& web) {
        auto result = std::make_shared<VSKAccount>(QStringLiteral("1"), QStringLiteral("a@example.test"),
                                                   QStringLiteral("t0k"), QStringLiteral("r"));
        result->setWebURL(web);
        return result;
    };
    struct Case
    {
        const char* name;
        std::shared_ptr<VSKAccount> account;
        QString organization;
        QString expected;
    };
    // An existing query such as "tab=drops" is kept and the id follows after "&". An empty id adds
    // no item at all. In "a&b=c" the separators become %26 and %3D; left as they are, they would
    // split the id into a second query item.
    const Case cases[] = {
        {"no_query", account("https://kivra.example/dashboard"), "7",
         "https://kivra.example/dashboard?organization_id=7"},
        {"with_query", account("https://kivra.example/dashboard?tab=drops"), "7",
         "https://kivra.example/dashboard?tab=drops&organization_id=7"},
        {"no_organisation", account("https://kivra.example/dashboard"), "",
         "https://kivra.example/dashboard"},
        {"odd_organisation", account("https://kivra.example/dashboard"), "a&b=c",
         "https://kivra.example/dashboard?organization_id=a%26b%3Dc"},
        {"signed_out", nullptr, "7", "https://kivra.example?organization_id=7"},
    };
    // Compared in fully encoded form, so that the escapes themselves are checked and not a decoded
    // display text.
    for (const Case& c : cases)
        EXPECT_EQ(KivraWebApp::address(c.account, c.organization).toString(QUrl::FullyEncoded), c.expected)
            << c.name;
}

} // namespace
