// A run that ends without quitting is found at the next start, and its report
// carries who used the application and the newest logs.
#include "shell/CrashReports.h"
#include "service/VSKAccount.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Treats a marker file as the trace of a running application: begin() leaves it, end() removes it,
// and a marker already there at begin() means that the run before never reached end(). Each
// CrashReports object in the first test plays one run over the same path, and the temporary folder
// gives every test a path of its own. The second test looks at the attachments of a report alone,
// without any marker.
class CrashReportsTest : public KivraTest
{
protected:
    QTemporaryDir folder;
    // The Kivra folder is not there in a new temporary directory, so it has to be created along
    // with the marker.
    QString marker() const { return QDir(folder.path()).filePath(QStringLiteral("Kivra/running")); }
};

TEST_F(CrashReportsTest, OnlyARunThatDidNotQuitCountsAsCrashed)
{
    CrashReports first(marker());
    first.begin();
    EXPECT_FALSE(first.previousSessionCrashed()) << "the very first run";
    EXPECT_TRUE(QFileInfo::exists(marker()));
    // The marker on disk is now this object's own and must not be taken for one left by an earlier
    // run.
    first.begin();
    EXPECT_FALSE(first.previousSessionCrashed()) << "a second begin of one run changes nothing";

    // The first run never quit.
    CrashReports second(marker());
    // The first object is still in scope and end() was not called on it, so its marker is what
    // this begin() finds.
    second.begin();
    EXPECT_TRUE(second.previousSessionCrashed());
    EXPECT_TRUE(second.sendReportOfPreviousSession(nullptr, QStringLiteral("log")));
    second.end();
    EXPECT_FALSE(QFileInfo::exists(marker()));

    CrashReports third(marker());
    third.begin();
    EXPECT_FALSE(third.previousSessionCrashed());
    EXPECT_FALSE(third.sendReportOfPreviousSession(nullptr, QStringLiteral("log"))) << "nothing to report";
    third.end();
}

TEST_F(CrashReportsTest, AttachmentsNameTheUserOnlyWhenThereIsOne)
{
    const auto account = std::make_shared<VSKAccount>(QStringLiteral("42"), QStringLiteral("ann@example.com"),
                                                      QStringLiteral("token"), QString());
    const auto withAccount = CrashReports::attachments(account, QStringLiteral("the logs"));
    ASSERT_EQ(withAccount.size(), 2);
    EXPECT_EQ(withAccount[0].name, QStringLiteral("userDetails.log"));
    EXPECT_EQ(withAccount[0].text, QStringLiteral("Email: ann@example.com\r\nUID: 42"));
    EXPECT_EQ(withAccount[1].name, QStringLiteral("output.log"));
    EXPECT_EQ(withAccount[1].text, QStringLiteral("the logs"));

    const auto withoutAccount = CrashReports::attachments(nullptr, QStringLiteral("the logs"));
    // Without an account the user's attachment is left out, not sent empty, and the log moves from
    // index 1 to index 0.
    ASSERT_EQ(withoutAccount.size(), 1);
    EXPECT_EQ(withoutAccount[0].name, QStringLiteral("output.log"));
}
