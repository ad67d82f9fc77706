// The buttons of the drop sheets and of the prompts about drops carry the
// application's button styles: the primary action primary, a destructive one
// red, the others secondary, and the security sheet's members button white
// with blue text.
#include "dropsui/collections/VeskCollectionEditor.h"
#include "dropsui/security/VeskDropSecurityUsersViewController.h"
#include "dropsui/security/VeskExpirationBasicViewController.h"
#include "foundation/ui/cells/VeskDefaultButtonCell.h"
#include "foundation/ui/controls/VeskButton.h"
#include "foundation/ui/windows/KivraAlert.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// An opened window with the buttons to check. The owner keeps the window alive, and the plain
// button pointers are good only as long as it does.
struct Window
{
    std::unique_ptr<QWidget> owner;
    QList<QPushButton*> buttons;
};

Window alert(std::unique_ptr<KivraAlert> alert)
{
    // The list is read before the alert is moved into the result, as the pointer is empty
    // afterwards. The buttons stay valid because the move passes on ownership and leaves the alert
    // itself where it is.
    const QList<QPushButton*> buttons = alert->alertButtons();
    return {std::move(alert), buttons};
}

struct SheetCase
{
    const char* window;
    const char* picture;
    std::function<Window()> open;
    QList<int> styles; // one per button, in the window's order
};

// With KIVRA_TEST_SCREENSHOTS set, the window as shown goes there as a picture.
void keepPicture(QWidget& window, const QString& name)
{
    // Without the variable no window is shown here, and the styles are checked on windows that
    // never reach the screen.
    const QString folder = qEnvironmentVariable("KIVRA_TEST_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    // Rows that size themselves to a folded box are opened up to be seen whole.
    window.setMinimumSize(std::max(window.minimumWidth(), 360), std::max(window.minimumHeight(), 120));
    // Raised along with the minimum: a row folded to a maximum height of 0 would otherwise stay
    // shut, and now it may grow to 120.
    window.setMaximumHeight(std::max(window.maximumHeight(), 120));
    window.show();
    // A window that does not appear in time costs only its picture. The style checks go on.
    if (!QTest::qWaitForWindowExposed(&window))
        return;
    QDir().mkpath(folder);
    window.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Gives the style held by the button's cell, or -1 for a plain QPushButton and for a button with
// another kind of cell. Such a button then fails the comparison instead of crashing the test.
int styleOf(const QPushButton* button)
{
    const auto* vesk = qobject_cast<const VeskButton*>(button);
    const auto* cell = vesk ? dynamic_cast<const VeskDefaultButtonCell*>(vesk->cell()) : nullptr;
    return cell ? cell->veskButtonStyle() : -1;
}

} // namespace

TEST(SheetButtonStylesTest, EachWindowsButtonsCarryTheirStyle)
{
    using Style = VeskDefaultButtonCell::Style;
    // Each case builds its window only when its turn comes. The styles follow the order in which
    // the window lists its buttons, so the cancel-upload prompt reads primary, red, secondary.
    const SheetCase cases[] = {
        {"a plain prompt",
         "prompt_plain",
         [] {
             return alert(KivraAlert::alertWithMessage(QStringLiteral("Name missing"), QStringLiteral("OK"),
                                                       QStringLiteral("Cancel")));
         },
         {Style::Primary, Style::Secondary}},
        {"the delete confirmation",
         "prompt_delete",
         [] { return alert(KivraAlert::deleteConfirmationAlertWithTitle(QStringLiteral("Delete drop?"))); },
         {Style::Red, Style::Secondary}},
        {"the cancel-upload confirmation",
         "prompt_cancel_upload",
         [] { return alert(KivraAlert::cancelUploadConfirmationAlert()); },
         {Style::Primary, Style::Red, Style::Secondary}},
        {"the recording's delete confirmation",
         "prompt_delete_recording",
         [] { return alert(KivraAlert::cancelConfirmationAlert()); },
         {Style::Red, Style::Secondary}},
        {"the collection editor",
         "collection_editor",
         [] {
             auto editor = std::make_unique<VeskCollectionEditor>();
             QPushButton* create = editor->addCollectionButton();
             // The button pointer is fetched before the move, which leaves the local editor
             // pointer empty.
             return Window{std::move(editor), {create}};
         },
         {Style::Primary}},
        {"the security sheet's specific-people row",
         "security_people_row",
         [] {
             auto row = std::make_unique<VeskDropSecurityUsersViewController>();
             row->initFromNib();
             // The row is loaded and its box filled for one user before the button is asked for.
             row->updateUsersBox(1);
             QPushButton* members = row->viewMembersButton();
             return Window{std::move(row), {members}};
         },
         {Style::WhiteBlueText}},
        {"the security sheet's expiry row",
         "security_expiry_row",
         [] {
             auto row = std::make_unique<VeskExpirationBasicViewController>();
             QList<QPushButton*> buttons{row->proUpgradeButton(), row->changeButton()};
             return Window{std::move(row), buttons};
         },
         {Style::Primary, Style::Secondary}},
    };
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(c.window);
        // Held until the end of the round, because the buttons belong to it.
        const Window window = c.open();
        keepPicture(*window.owner, QString::fromLatin1(c.picture));
        // Has to be an ASSERT, since the loop below uses the same index in both lists and a
        // shorter list of styles would be read past its end.
        ASSERT_EQ(window.buttons.size(), c.styles.size());
        for (int i = 0; i < window.buttons.size(); ++i) {
            SCOPED_TRACE(window.buttons.at(i)->text().toStdString());
            EXPECT_EQ(styleOf(window.buttons.at(i)), c.styles.at(i));
            // A style sheet on the button could paint over the look its cell stands for, so the
            // right style alone would not be enough.
            EXPECT_TRUE(window.buttons.at(i)->styleSheet().isEmpty()) << "no style sheet of its own";
        }
    }
}
