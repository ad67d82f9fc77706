// What a form upload's answer means: the object's key and ETag read from the
// storage's XML, and the answers that name no object.
#include "upload/StorageFormAnswer.h"

#include <gtest/gtest.h>

namespace {
// Makes an answer by hand, so judge() is tested without any request being sent.
StorageTransfers::Answer answer(int status, const QByteArray& body,
                                const QByteArray& type = "application/xml")
{
    StorageTransfers::Answer made;
    made.status = status;
    made.body = body;
    made.headers = {{"Content-Type", type}};
    return made;
}
} // namespace

TEST(StorageFormAnswerTest, TheObjectIsReadFromTheXmlAsWritten)
{
    using Kind = StorageFormAnswer::Kind;
    // References are decoded only where they name a character: "&#233;" becomes é and "&#x2F;" a
    // slash, while "&#xD800;" is half of a surrogate pair and "&#;" has no number, so both stay as
    // written. The quotes around an ETag are part of its value. When adding rows, note that a hex
    // escape such as \xe9 swallows any following hex digit; here the next letter is t.
    const struct
    {
        const char* name;
        QByteArray body;
        Kind kind;
        QString key;
        QString etag;
    } rows[] = {
        {"plain", "<PostResponse><Key>drops/a/shot.png</Key><ETag>\"0cc1\"</ETag></PostResponse>",
         Kind::Finalize, "drops/a/shot.png", "\"0cc1\""},
        {"escaped as XML", "<Key>drops/a/Tom &amp; Jerry &lt;1&gt;.png</Key><ETag>&quot;0cc1&quot;</ETag>",
         Kind::Finalize, "drops/a/Tom & Jerry <1>.png", "\"0cc1\""},
        {"character references", "<Key>caf&#233;&#x2F;x&apos;s</Key><ETag>e</ETag>", Kind::Finalize,
         QStringLiteral("caf\u00e9/x's"), "e"},
        {"an unknown entity stays", "<Key>a&nbsp;b&#xD800;&#;</Key><ETag>e</ETag>", Kind::Finalize,
         "a&nbsp;b&#xD800;&#;", "e"},
        {"UTF-8 key", "<Key>drops/\xc3\xa9t\xc3\xa9.png</Key><ETag>e</ETag>", Kind::Finalize,
         QStringLiteral("drops/\u00e9t\u00e9.png"), "e"},
        {"bytes that are not UTF-8",
         "<Key>drops/\xe9t\xe9.png</Key><ETag>e</ETag>",
         Kind::Unreadable,
         {},
         {}},
        {"no ETag", "<Key>k</Key>", Kind::Unreadable, {}, {}},
        {"empty", "", Kind::Unreadable, {}, {}},
    };
    for (const auto& row : rows) {
        const auto verdict = StorageFormAnswer::judge(answer(201, row.body), true);
        EXPECT_EQ(verdict.kind, row.kind) << row.name;
        EXPECT_EQ(verdict.key, row.key) << row.name;
        EXPECT_EQ(verdict.etag, row.etag) << row.name;
        // An unreadable answer must carry an error as well as empty key and ETag.
        if (verdict.kind == Kind::Unreadable) {
            EXPECT_FALSE(verdict.error.domain.isEmpty()) << row.name;
        }
    }
    // A live segment takes a 201 for stored, whatever its body.
    EXPECT_EQ(StorageFormAnswer::judge(answer(201, ""), false).kind, Kind::Answer);
    // The lone byte \xe9 is not valid UTF-8. With true such a key made the answer Unreadable, but
    // with false the 201 is enough for Success.
    EXPECT_EQ(StorageFormAnswer::judge(answer(201, "<Key>\xe9</Key>"), false).kind, Kind::Success);
    EXPECT_EQ(StorageFormAnswer::judge(answer(403, "<Error/>"), false).kind, Kind::Failed);
}
