/*
 * Runs TokenRefresh::decode over a table of response bodies and checks which ones give an answer.
 * Both nested tokens must be present as strings, while the top-level token is optional. A refused
 * body must leave a text in `problem`; an accepted one must yield the nested "A" and "R".
 */
#include "service/TokenRefresh.h"

#include <gtest/gtest.h>

TEST(TokenRefreshTest, WhatDecodesAndWhatDoesNot)
{
    // Has no outer braces, so rows can place other keys before or after it. An absent or null meta
    // decodes, but an empty meta object fails the whole body.
    const char* pair = R"("data":{"refresh_token":{"attributes":{"access_token":"A","token":"R"}}})";
    const struct
    {
        QByteArray body;
        bool decodes;
        // Checked only for rows that decode; a null token counts as none.
        bool hasTopLevelToken;
    } rows[] = {
        {QByteArray("{") + pair + "}", true, false},
        {QByteArray("{\"meta\":{\"version\":1},") + pair + "}", true, false},
        {QByteArray("{\"meta\":{\"version\":1.5},") + pair + ",\"token\":\"T\"}", true, true},
        {QByteArray("{\"meta\":null,") + pair + ",\"token\":null}", true, false},
        {QByteArray("{\"meta\":{},") + pair + "}", false, false},
        {QByteArray(R"({"token":"T"})"), false, false},
        {QByteArray(R"({"data":{"refresh_token":{"attributes":{"access_token":"A"}}}})"), false, false},
        {QByteArray(R"({"data":{"refresh_token":{"attributes":{"access_token":1,"token":"R"}}}})"), false,
         false},
        {QByteArray(R"({"data":null})"), false, false},
        {QByteArray(R"([1,2])"), false, false},
        {QByteArray(""), false, false},
        {QByteArray("not json"), false, false},
        {QByteArray(R"({"data":{"refresh_token":{"attr)"), false, false},
    };
    for (const auto& row : rows) {
        QString problem;
        const auto answer = TokenRefresh::decode(row.body, &problem);
        EXPECT_EQ(answer.has_value(), row.decodes) << row.body.constData();
        if (!answer) {
            EXPECT_FALSE(problem.isEmpty());
            continue;
        }
        EXPECT_EQ(answer->data.refreshToken.attributes.accessToken, QStringLiteral("A"));
        EXPECT_EQ(answer->data.refreshToken.attributes.token, QStringLiteral("R"));
        EXPECT_EQ(answer->token.has_value(), row.hasTopLevelToken);
    }
}
