/*
 * Checks two small pieces of user interface: the text an action shows for its stored shortcut, and
 * the restyling of a button's title. The shortcut test writes encoded values to the shared
 * standard defaults, lets each action look one up by key, and clears the keys afterwards. The
 * button test works on local widgets only.
 */
#include "foundation/Shortcut.h"
#include "foundation/ui/controls/Action.h"
#include "foundation/ui/style/ButtonTitleColor.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

TEST(ActionTest, ShortcutTextIsModifiersThenKeyOrEmpty)
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setData(QStringLiteral("recordScreenShortcut"),
                     Shortcut(0x17, Shortcut::Shift | Shortcut::Command).toData());
    defaults.setData(QStringLiteral("plainShortcut"), Shortcut(0x0F, 0).toData());
    defaults.setData(
        QStringLiteral("allModifiersShortcut"),
        Shortcut(0x24, Shortcut::Command | Shortcut::Shift | Shortcut::Option | Shortcut::Control).toData());
    // A readable shortcut whose key code has no name must give no text at all, not a dangling
    // "Super+".
    defaults.setData(QStringLiteral("unknownKeyShortcut"), Shortcut(0x7F0, Shortcut::Command).toData());
    defaults.setData(QStringLiteral("brokenShortcut"), QByteArray("not a shortcut"));

    struct Case
    {
        std::optional<QString> key;
        QString text;
    };
    // Modifiers come out as Super, Ctrl, Alt, Shift whatever order the flags were combined in:
    // Shift | Command with 0x17 reads "Super+Shift+5".
    const Case cases[] = {
        {std::nullopt, QString()},
        {QStringLiteral("neverStoredShortcut"), QString()},
        {QStringLiteral("brokenShortcut"), QString()},
        {QStringLiteral("unknownKeyShortcut"), QString()},
        // A stored Command is the Super key on this desktop.
        {QStringLiteral("recordScreenShortcut"), QStringLiteral("Super+Shift+5")},
        {QStringLiteral("plainShortcut"), QStringLiteral("R")},
        {QStringLiteral("allModifiersShortcut"), QStringLiteral("Super+Ctrl+Alt+Shift+Return")},
    };
    for (const Case& c : cases) {
        Action action;
        action.id = 3;
        action.name = QStringLiteral("Record");
        action.shortcutKey = c.key;
        EXPECT_EQ(action.shortcutDisplayText(), c.text)
            << c.key.value_or(QStringLiteral("(none)")).toStdString();
    }
    // The defaults outlive this test, so each key written above is reset. The checks in the loop
    // are EXPECTs, so a mismatch does not skip this step.
    for (const char* key : {"recordScreenShortcut", "plainShortcut", "allModifiersShortcut",
                            "unknownKeyShortcut", "brokenShortcut"})
        defaults.setObject(QString::fromLatin1(key), QVariant());
}

TEST(ButtonTitleColorTest, TitleTakesTheColourAndKeepsOnlyTheFontSize)
{
    QPushButton bold(QStringLiteral("Retry"));
    QFont font(QStringLiteral("Serif"), 13);
    font.setBold(true);
    bold.setFont(font);
    ButtonTitleColor::setTitleColor(&bold, Qt::red);
    EXPECT_EQ(bold.font().pointSizeF(), 13);
    EXPECT_FALSE(bold.font().bold()) << "the application font, not the button's face";
    EXPECT_EQ(bold.font().family(), QApplication::font().family());
    EXPECT_EQ(bold.palette().color(QPalette::ButtonText), QColor(Qt::red));
    EXPECT_EQ(bold.text(), QStringLiteral("Retry"));

    QPushButton pixelSized(QStringLiteral("Zoom"));
    QFont pixels = pixelSized.font();
    pixels.setPixelSize(20);
    pixelSized.setFont(pixels);
    // A font set in pixels reports a pointSizeF of -1, so there is no point size to carry over and
    // 16 is expected instead.
    ButtonTitleColor::setTitleColor(&pixelSized, Qt::blue);
    EXPECT_EQ(pixelSized.font().pointSizeF(), 16) << "16 points without a point size of its own";
}
