/*
 * Feeds KivraScriptingArguments one argument at a time and compares the decision it returns: an
 * action, plus the file, the text or the error that goes with it. The upload cases run against
 * real files that the fixture writes under the test root before each test and removes after it,
 * because the outcome depends on what exists on disk and can be read. Text and bookmark cases need
 * no files. Only decisions are checked here; no upload, chooser or bookmark is started.
 */
#include "shell/KivraScriptingArguments.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <unistd.h>

using Action = KivraScriptingArguments::Action;

class ScriptingArgumentsTest : public KivraTest
{
protected:
    void SetUp() override
    {
        KivraTest::SetUp();
        folder = TestEnvironment::root() + QStringLiteral("/scripting");
        // mkpath also makes the missing parents, so this one call creates the scripting folder as
        // well.
        QDir().mkpath(folder + QStringLiteral("/sub folder"));
        for (const char* name : {"note.txt", "locked.txt"}) {
            QFile file(folder + u'/' + QString::fromUtf8(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("text");
        }
        // An empty permission set takes reading away from the owner too, which gives the test a
        // file that exists but cannot be opened. It comes after the loop, since the loop still has
        // to write to the file.
        QFile::setPermissions(folder + QStringLiteral("/locked.txt"), QFileDevice::Permissions());
    }
    void TearDown() override
    {
        QFile::setPermissions(folder + QStringLiteral("/locked.txt"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QDir(folder).removeRecursively();
        KivraTest::TearDown();
    }
    QString folder;
};

TEST_F(ScriptingArgumentsTest, UploadFileTakesAbsolutePathsAndFileLinksAndOpensTheChooserForWhatCannotBeRead)
{
    const QString note = folder + QStringLiteral("/note.txt");
    const struct
    {
        const char* what;
        QVariant argument;
        Action action;
        QString where; // the file uploaded or where the chooser starts
    } cases[] = {
        {"absolute path", note, Action::UploadFile, note},
        {"file link", QUrl::fromLocalFile(note).toString(), Action::UploadFile, note},
        {"file link with escapes", QUrl::fromLocalFile(folder + "/sub folder").toString(QUrl::FullyEncoded),
         Action::ChooseFile, folder + "/sub folder"},
        {"path with dot segments", folder + "/sub folder/../note.txt", Action::UploadFile, note},
        {"folder", folder, Action::ChooseFile, folder},
        {"missing file", folder + "/gone.txt", Action::ChooseFile, folder + "/gone.txt"},
        {"relative path", QStringLiteral("note.txt"), Action::Fail, {}},
        {"dot-relative path", QStringLiteral("./note.txt"), Action::Fail, {}},
        {"web link", QStringLiteral("https://kivra.example/note.txt"), Action::Fail, {}},
        {"file link of another host", QStringLiteral("file://otherhost/tmp/note.txt"), Action::Fail, {}},
        {"malformed link", QStringLiteral("file://[bad/note.txt"), Action::Fail, {}},
        {"empty text", QString(), Action::Fail, {}},
        {"number", 42, Action::Fail, {}},
        {"list", QStringList{note}, Action::Fail, {}},
        {"nothing", QVariant(), Action::Fail, {}},
    };
    for (const auto& c : cases) {
        const auto decision = KivraScriptingArguments::uploadFile(c.argument);
        EXPECT_EQ(decision.action, c.action) << c.what;
        // Refused rows leave where empty, so the error text is compared in its place. For the
        // others both sides go through cleanPath: "sub folder/../note.txt" and "note.txt" then
        // count as the same file, whether or not the decision keeps the dot segments.
        if (c.action == Action::Fail)
            EXPECT_EQ(decision.text, KivraScriptingArguments::UploadParameterError) << c.what;
        else
            EXPECT_EQ(QDir::cleanPath(decision.file.toLocalFile()), QDir::cleanPath(c.where)) << c.what;
    }
    // A file that cannot be read opens the chooser at it (root reads everything).
    if (::geteuid() != 0) {
        EXPECT_EQ(KivraScriptingArguments::uploadFile(folder + "/locked.txt").action, Action::ChooseFile);
    }
}

TEST_F(ScriptingArgumentsTest, UploadTextAndBookmarkCheckTheirArgument)
{
    EXPECT_EQ(KivraScriptingArguments::uploadText(QStringLiteral("hello")).action, Action::UploadText);
    EXPECT_EQ(KivraScriptingArguments::uploadText(QStringLiteral("hello")).text, "hello");
    // QVariant could turn all of these into text ("7", "true" and "a"), so the refusal has to come
    // from the type held, not from a failed conversion.
    for (const QVariant& bad : {QVariant(7), QVariant(true), QVariant(QStringList{"a"})}) {
        const auto decision = KivraScriptingArguments::uploadText(bad);
        EXPECT_EQ(decision.action, Action::Fail);
        EXPECT_EQ(decision.text, KivraScriptingArguments::UploadParameterError);
    }

    const struct
    {
        QVariant argument;
        Action action;
        // Compared for refused rows only. Text that is empty or blank, or an argument that is no
        // text, gives NoURLError; text that is there but is no complete link gives
        // InvalidURLError.
        QString error;
    } bookmarks[] = {
        {QStringLiteral("https://kivra.example/page?q=1"), Action::Accept, {}},
        {QStringLiteral("mailto:someone@example.com"), Action::Accept, {}},
        {QString(), Action::Fail, KivraScriptingArguments::NoURLError},
        {QStringLiteral("   "), Action::Fail, KivraScriptingArguments::NoURLError},
        {QVariant(12), Action::Fail, KivraScriptingArguments::NoURLError},
        {QStringLiteral("not a link"), Action::Fail, KivraScriptingArguments::InvalidURLError},
        {QStringLiteral("http://[::1"), Action::Fail, KivraScriptingArguments::InvalidURLError},
        {QStringLiteral("relative/path"), Action::Fail, KivraScriptingArguments::InvalidURLError},
    };
    for (const auto& c : bookmarks) {
        const auto decision = KivraScriptingArguments::bookmark(c.argument);
        EXPECT_EQ(decision.action, c.action) << c.argument.toString().toStdString();
        if (c.action == Action::Fail) {
            EXPECT_EQ(decision.text, c.error) << c.argument.toString().toStdString();
        }
    }
}
