// Typed text into e-mail tokens, the address lists, and the deletion guard.
#include "foundation/EmailTokenModel.h"

#include <gtest/gtest.h>

TEST(EmailTokenModelTest, TypedTextSplitsIntoTokens)
{
    const struct
    {
        const char* typed;
        QStringList tokens;
        const char* editing;
    } rows[] = {
        {"a@b.co;c@d.co", {"a@b.co"}, "c@d.co"},
        {"a@b.co,c@d.co,", {"a@b.co", "c@d.co"}, ""},
        {"a@b.co c@d.co ", {"a@b.co", "c@d.co"}, ""},
        {"a@b.co\tc@d.co\t", {"a@b.co", "c@d.co"}, ""},
        {"a@b.co ;, \tc@d.co", {"a@b.co"}, "c@d.co"},
        {"Ann<ann@b.co>;", {"ann@b.co"}, ""},
        {"x>y<z;", {"x>y<z"}, ""},
        {"<a@b.co>x>;", {"a@b.co"}, ""},
        {"not-an-address;", {"not-an-address"}, ""},
        {"typing", {}, "typing"},
    };
    for (const auto& row : rows) {
        EmailTokenModel model;
        model.takeTypedText(QString::fromLatin1(row.typed));
        EXPECT_EQ(model.tokens(), row.tokens) << row.typed;
        EXPECT_EQ(model.editingText(), QString::fromLatin1(row.editing)) << row.typed;
    }
}

TEST(EmailTokenModelTest, NameWithAddressInBracketsKeepsTheAddressWhenCommitted)
{
    EmailTokenModel model;
    model.takeTypedText(QStringLiteral("Ann <ann@b.co>"));
    // The space split the name off; committing the rest keeps the address alone.
    EXPECT_EQ(model.tokens(), QStringList{QStringLiteral("Ann")});
    ASSERT_TRUE(model.commitEditingText());
    EXPECT_EQ(model.tokens(), (QStringList{QStringLiteral("Ann"), QStringLiteral("ann@b.co")}));
    // This static call does no splitting at separators, so the space in "Ann Lee" does not matter.
    EXPECT_EQ(EmailTokenModel::representedObject(QStringLiteral("Ann Lee<ann@b.co>")),
              QStringLiteral("ann@b.co"));
    // The first commit used up the editing text, so a second one has nothing to add and answers
    // false.
    EXPECT_FALSE(model.commitEditingText());
}

TEST(EmailTokenModelTest, EmailListsSplitAtSpacesAndKeepOrder)
{
    const QStringList strings{QStringLiteral("a@b.co"), QStringLiteral("bad"), QStringLiteral("c@d.co x"),
                              QStringLiteral("e@f.co")};
    EXPECT_EQ(EmailTokenModel::emails(strings, true),
              (QStringList{QStringLiteral("a@b.co"), QStringLiteral("c@d.co"), QStringLiteral("e@f.co")}));
    EXPECT_EQ(EmailTokenModel::emails(strings, false),
              (QStringList{QStringLiteral("bad"), QStringLiteral("x")}));
    EXPECT_TRUE(EmailTokenModel::emails({}, true).isEmpty());
    EXPECT_TRUE(EmailTokenModel::emails({}, false).isEmpty());
}

TEST(EmailTokenModelTest, MenuOnlyForValidRemovableTokens)
{
    EmailTokenModel model;
    model.setNotRemovableTokens({QStringLiteral("me@b.co")});
    EXPECT_TRUE(model.hasMenu(QStringLiteral("you@b.co")));
    EXPECT_FALSE(model.hasMenu(QStringLiteral("me@b.co")));
    EXPECT_FALSE(model.hasMenu(QStringLiteral("bad")));
}

// Strings [a@b.co, me@b.co (kept), c@d.co]; a valid token takes one character.
TEST(EmailTokenModelTest, DeletionGuardLooksAtTheStartOfTheRange)
{
    const QStringList kept{QStringLiteral("me@b.co")};
    const QStringList valid{QStringLiteral("a@b.co"), QStringLiteral("me@b.co"), QStringLiteral("c@d.co")};
    const QStringList mixed{QStringLiteral("bad"), QStringLiteral("me@b.co"), QStringLiteral("worse")};
    // In the mixed list "bad" is not an address and takes its three characters, so 0 to 2 fall in
    // it, 3 is the kept token and 4 is in "worse". A start past the end, such as 9, is allowed.
    const struct
    {
        const QStringList* strings;
        qsizetype start;
        bool allowed;
    } rows[] = {
        {&valid, 0, true}, {&valid, 1, false}, {&valid, 2, true},  {&valid, 9, true},
        {&mixed, 0, true}, {&mixed, 2, true},  {&mixed, 3, false}, {&mixed, 4, true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(EmailTokenModel::allowsDeletion(*row.strings, row.start, kept), row.allowed)
            << row.strings->join(u',').toStdString() << " at " << row.start;
    EXPECT_TRUE(EmailTokenModel::allowsDeletion({}, 0, kept));
}

TEST(EmailTokenModelTest, BackspaceAndSelectionsFollowTheGuard)
{
    EmailTokenModel model;
    model.setNotRemovableTokens({QStringLiteral("me@b.co")});
    model.setTokens({QStringLiteral("a@b.co"), QStringLiteral("me@b.co")});
    EXPECT_FALSE(model.removeLastTokenBackward());
    EXPECT_EQ(model.tokens().size(), 2);

    // A selection starting on the removable token takes the kept one with it.
    EXPECT_TRUE(model.removeSelectedTokens(0, 2));
    EXPECT_TRUE(model.tokens().isEmpty());

    model.setTokens({QStringLiteral("me@b.co"), QStringLiteral("a@b.co")});
    EXPECT_TRUE(model.removeLastTokenBackward());
    EXPECT_EQ(model.tokens(), QStringList{QStringLiteral("me@b.co")});
    // Here the kept token comes first, so a selection starting on it is refused.
    EXPECT_FALSE(model.removeSelectedTokens(0, 1));

    model.setTokens({QStringLiteral("me@b.co"), QStringLiteral("plain")});
    // "plain" is no valid address but can still be removed. That leaves the kept token last, and
    // the next backspace is refused.
    EXPECT_TRUE(model.removeLastTokenBackward());
    EXPECT_FALSE(model.removeLastTokenBackward());
    EXPECT_FALSE(EmailTokenModel().removeLastTokenBackward());
}
