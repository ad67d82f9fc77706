// Associated values, pipe texts, index sets, interface factories and the
// edition flag.

#include "foundation/ApplicationEdition.h"
#include "foundation/AssociatedObjects.h"
#include "foundation/IndexSets.h"
#include "foundation/NibLoader.h"
#include "foundation/PipeText.h"
#include "support/TestEnvironment.h"

#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

class SmallHelpersTest : public KivraTest
{
};

TEST_F(SmallHelpersTest, AssociatedValuesAreKeyedByTheKeysIdentity)
{
    // Two keys with the same contents are two keys.
    static const char firstKey[] = "pausedDate";
    static const char secondKey[] = "pausedDate";
    // The rest of the test rests on this: if both names shared one address, storing 2 would
    // overwrite 1.
    ASSERT_NE(static_cast<const void*>(firstKey), static_cast<const void*>(secondKey));

    auto object = std::make_unique<QObject>();
    AssociatedObjects::setAssociatedObject(object.get(), firstKey, 1);
    AssociatedObjects::setAssociatedObject(object.get(), secondKey, 2);
    EXPECT_EQ(AssociatedObjects::associatedObjectForKey(object.get(), firstKey), 1);
    EXPECT_EQ(AssociatedObjects::associatedObjectForKey(object.get(), secondKey), 2);
    AssociatedObjects::setAssociatedObject(object.get(), firstKey, 3);
    EXPECT_EQ(AssociatedObjects::associatedObjectForKey(object.get(), firstKey), 3);
    // Storing an invalid QVariant clears the entry, and reading it back gives an invalid value.
    AssociatedObjects::setAssociatedObject(object.get(), firstKey, QVariant());
    EXPECT_FALSE(AssociatedObjects::associatedObjectForKey(object.get(), firstKey).isValid());

    // The values go with their object: a new object at the same address starts empty.
    const QObject* address = object.get();
    object.reset();
    // Asks for the second key because it still held 2 when the object was destroyed. The first was
    // already cleared, so it would show nothing.
    EXPECT_FALSE(AssociatedObjects::associatedObjectForKey(address, secondKey).isValid());
}

TEST_F(SmallHelpersTest, PipeTextIsTrimmedUtf8OrNull)
{
    // Only line breaks at the ends are trimmed: "  spaced line \r\n" keeps its spaces, and a break
    // between two lines stays. Bytes that are not valid UTF-8 give no text at all, even when part
    // of them is readable, as in "ok \xc3".
    const struct
    {
        QByteArray bytes;
        QString text; // null: no text
    } cases[] = {
        {"\n", QString()},
        {"", QString()},
        {"\r\n\n", QString()},
        {"\xff\xfe broken", QString()},
        {"ok \xc3", QString()}, // cut in the middle of a character
        {"\nffmpeg: no such device\n", "ffmpeg: no such device"},
        {"  spaced line \r\n", "  spaced line "},
        {"first\nsecond\n", "first\nsecond"},
        {"caf\xc3\xa9", "café"},
    };
    for (const auto& c : cases) {
        const QString text = PipeText::errorString(c.bytes);
        EXPECT_EQ(text, c.text) << c.bytes.toHex().constData();
        // QString treats null and empty as equal, so the comparison above cannot tell "no text"
        // from an empty string.
        EXPECT_EQ(text.isNull(), c.text.isNull()) << c.bytes.toHex().constData();
    }

    // From a real child's error output.
    QProcess child;
    // The doubled backslashes leave \n for the shell's printf to turn into line breaks, and >&2
    // sends the output to the error channel.
    child.start("sh", {"-c", "printf '\\nsomething failed\\n' >&2"});
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(PipeText::errorString(child), "something failed");
}

TEST_F(SmallHelpersTest, IndexSets)
{
    const QStringList names{"a", "b", "c", "b"};
    EXPECT_TRUE(indexSetOfObjects(names, QStringList{"x", "y"}).empty());
    EXPECT_TRUE(indexSetOfObjects(QStringList(), names).empty());
    // "b" stands at 1 and 3 and both are found, so duplicates in the first list each give an
    // index.
    EXPECT_EQ(indexSetOfObjects(names, QStringList{"b", "c"}), (IndexSet{1, 2, 3}));

    const IndexSet original{1, 5};
    EXPECT_EQ(indexSetByAddingIndex(original, 3), (IndexSet{1, 3, 5}));
    EXPECT_EQ(original, (IndexSet{1, 5})); // a copy
}

TEST_F(SmallHelpersTest, InterfaceFactoriesAnswerTheirObjectOfTheTypeOrNull)
{
    EXPECT_EQ(loadNibTopLevelObject<QTimer>("VeskModalTitleView"), nullptr);

    QObject owner;
    // A QPointer turns null when its object is destroyed, which lets the test see a deletion made
    // inside the loader.
    QPointer<QObject> wrongType;
    NibLoader::registerNib("VeskModalTitleView", [&wrongType](QObject* parent) -> QObject* {
        auto* built = new QTimer(parent);
        wrongType = built;
        return built;
    });
    // The factory is handed the owner as parent, so the timer built here lives until the owner
    // goes.
    QTimer* view = loadNibTopLevelObject<QTimer>("VeskModalTitleView", &owner);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parent(), &owner);
    // Another type than the one built: null, and nothing is left behind.
    EXPECT_EQ(loadNibTopLevelObject<QProcess>("VeskModalTitleView", &owner), nullptr);
    // The second load ran the factory again, so wrongType now points at the new timer. It is null
    // although the owner is still alive, so the loader itself deleted the object that did not fit.
    EXPECT_TRUE(wrongType.isNull());
    NibLoader::registerNib("Empty", [](QObject*) -> QObject* { return nullptr; });
    EXPECT_EQ(loadNibTopLevelObject<QObject>("Empty"), nullptr);
    // The factory holds a reference to the local wrongType, so it must not stay registered after
    // this test.
    NibLoader::unregisterNib("VeskModalTitleView");
    NibLoader::unregisterNib("Empty");
    EXPECT_EQ(loadNibTopLevelObject<QTimer>("VeskModalTitleView"), nullptr);
}

TEST_F(SmallHelpersTest, TheDirectEditionRuns)
{
    EXPECT_FALSE(ApplicationEdition::isMAS());
    ApplicationEdition::setIsMAS(true);
    EXPECT_TRUE(ApplicationEdition::isMAS());
    // The flag is set without any instance and would stay set for later tests, so it is put back.
    ApplicationEdition::setIsMAS(false);
}
