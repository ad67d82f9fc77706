/*
 * Drives the notes window through KivraNotesManager and checks both what the window shows and what
 * reaches the stored settings. A test either writes raw JSON under the settings key before it
 * builds a manager, or acts on a window and then reads the result back through
 * KivraNotesSettings::load() or a second manager. The stored settings are thus the link between
 * one window and the next. Where a test reads them without calling save() first, it also shows
 * that the action stored its own change.
 */
#include "foundation/MainThreadMarks.h"
#include "foundation/VeskPreferences.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "recordings/panels/KivraNotesManager.h"
#include "recordings/panels/KivraNotesSettings.h"
#include "recordings/panels/KivraNotesWindowController.h"
#include "recordings/panels/KivraToolbarSliderView.h"
#include "recordings/panels/PlaceholderTextView.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Holds no state: the helpers are static and each test builds its own managers, so nothing passes
// from one manager to the next except through the stored settings.
class NotesWindowTest : public KivraTest
{
protected:
    // Writes the bytes as they are, past any encoding, so a case can hold JSON that is malformed
    // or out of range. The tests call it before they build the manager whose window should open
    // from it.
    static void store(const QByteArray& json)
    {
        UserDefaults::standard().setData(KivraNotesSettings::DefaultsKey, json);
    }
    // Half the full screen in size, but centred in the available area, which leaves out docks and
    // bars.
    static QRect centredDefault()
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize size(screen->geometry().width() / 2, screen->geometry().height() / 2);
        QRect frame(QPoint(), size);
        // QRect::center() rounds down to a whole pixel, so the half is added back. With an area
        // 1920 wide from 0 and a window 960 wide, center().x() is 959, and 959 + 0.5 - 480 = 479.5
        // rounds to 480, the true left edge.
        const QRect area = screen->availableGeometry();
        frame.moveTopLeft(QPoint(qRound(area.center().x() + 0.5 - size.width() * 0.5),
                                 qRound(area.center().y() + 0.5 - size.height() * 0.5)));
        return frame;
    }
    // The window as the first showing would open it.
    static void expectFirstShowing(KivraNotesWindowController* window)
    {
        const KivraNotesSettings defaults = KivraNotesSettings::defaults();
        EXPECT_TRUE(window->textView()->toPlainText().isEmpty());
        EXPECT_EQ(window->textView()->placeholderString(), QStringLiteral("Paste your notes here..."));
        EXPECT_DOUBLE_EQ(window->textView()->font().pointSizeF(), defaults.fontSize);
        // Full opacity is the last of the window's steps, 255/255, so an exact comparison holds
        // here; lower values need a tolerance.
        EXPECT_DOUBLE_EQ(window->windowOpacity(), 1.0);
        EXPECT_EQ(window->geometry(), centredDefault());
    }
};

// Stored values that are missing or malformed give every default, never a mix.
TEST_F(NotesWindowTest, UnusableSettingsGiveAllTheDefaults)
{
    // The object rows each break one thing and leave the rest usable, so a decoder that kept the
    // good fields would show up. The last row shows that even an optional window key spoils the
    // whole when its type is wrong.
    const QByteArray cases[] = {
        "",
        "not json",
        "[1, 2]",
        R"({"text": "a", "fontName": "Sans", "fontSize": 20})",                   // no opacity
        R"({"text": 5, "fontName": "Sans", "fontSize": 20, "opacity": 0.8})",     // text a number
        R"({"text": "a", "fontName": "Sans", "fontSize": "20", "opacity": 0.8})", // size a string
        R"({"text": "a", "fontName": "Sans", "fontSize": 20, "opacity": 0.8, "windowX": "left"})",
    };
    for (const QByteArray& json : cases) {
        EXPECT_FALSE(KivraNotesSettings::decode(json)) << json.constData();
        store(json);
        // A new manager for each case, so the window opens from the bytes just stored and not from
        // the previous case.
        KivraNotesManager manager;
        expectFirstShowing(manager.windowController());
    }
    // Null window keys are absent; the rest is used.
    const auto settings = KivraNotesSettings::decode(
        R"({"text": "a", "fontName": "Sans", "fontSize": 20, "opacity": 0.8, "windowX": null, "windowY": 3})");
    // The checks below dereference the optional, so the test has to stop here if decoding failed.
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->windowX);
    EXPECT_EQ(settings->windowY, 3.0);
    EXPECT_EQ(settings->text, QStringLiteral("a"));
}

// Text, font, opacity and frame come back at the next showing.
TEST_F(NotesWindowTest, TheNotesKeepTextFontOpacityAndFrame)
{
    // Taken from the font database so that the family exists on whichever machine runs the test;
    // with no fonts value(0) is empty and the test stops.
    const QString family = QFontDatabase::families().value(0);
    ASSERT_FALSE(family.isEmpty());
    const QRect frame(40, 60, 420, 300);
    {
        // The first manager dies with this block, so the second can know the text, font and frame
        // only from the stored settings.
        KivraNotesManager manager;
        manager.showWindow();
        KivraNotesWindowController* window = manager.windowController();
        window->textView()->setPlainText(QStringLiteral("talking points 🎬 launch"));
        QFont font(family);
        font.setPointSizeF(19);
        window->applyFont(font);
        window->opacitySliderView()->slider()->setValue(70);
        window->setGeometry(frame);
        // Stored explicitly while the window is open, so the checks below don't depend on close()
        // storing anything.
        manager.save();
        manager.close();
    }
    KivraNotesManager manager;
    KivraNotesWindowController* window = manager.windowController();
    EXPECT_EQ(window->textView()->toPlainText(), QStringLiteral("talking points 🎬 launch"));
    EXPECT_EQ(window->textView()->font().family(), family);
    EXPECT_DOUBLE_EQ(window->textView()->font().pointSizeF(), 19);
    // 0.7 falls between two opacity steps, 178/255 = 0.698 and 179/255 = 0.702, hence the
    // tolerance. The slider keeps the value itself and compares exactly.
    EXPECT_NEAR(window->windowOpacity(), 0.7, 0.005);
    EXPECT_DOUBLE_EQ(window->opacitySliderView()->value(), 0.7);
    EXPECT_EQ(window->geometry(), frame);

    // The whole text, characters outside the basic plane included, takes a new font.
    QFont bigger(family);
    bigger.setPointSizeF(30);
    window->applyFont(bigger);
    // charFormat() describes the character before the cursor, here the final "h". The emoji takes
    // two UTF-16 units, so a range counted in characters would end one unit early and leave that
    // letter at 19 points.
    QTextCursor cursor(window->textView()->document());
    cursor.movePosition(QTextCursor::End);
    EXPECT_DOUBLE_EQ(cursor.charFormat().font().pointSizeF(), 30);
    // No save() since the font changed: applyFont() has to store it itself.
    EXPECT_DOUBLE_EQ(KivraNotesSettings::load().fontSize, 30);
}

// A stored opacity outside 0.5 to 1.0 is clamped; a frame on no screen, or
// without its origin, is centred.
TEST_F(NotesWindowTest, StoredOpacityIsClampedAndLostFramesAreCentred)
{
    // Values on both sides of the range and inside it: -1, 0.0 and 0.2 rise to 0.5, 3.5 falls to
    // 1.0, and 0.75 and 1.0 pass unchanged.
    const struct
    {
        double stored;
        double shown;
    } opacities[] = {{0.0, 0.5}, {0.2, 0.5}, {0.75, 0.75}, {1.0, 1.0}, {3.5, 1.0}, {-1, 0.5}};
    for (const auto& c : opacities) {
        // arg() writes a double without regard to the locale, so 0.75 never gets a decimal comma,
        // which would break the JSON.
        store(QStringLiteral(R"({"text": "", "fontName": "x", "fontSize": 14, "opacity": %1})")
                  .arg(c.stored)
                  .toUtf8());
        KivraNotesManager manager;
        // The window keeps its opacity in 1/255 steps.
        EXPECT_NEAR(manager.windowController()->windowOpacity(), c.shown, 0.005) << c.stored;
    }

    LogCapture log;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The first frame lies far beyond the screen; the second has windowX but no windowY, and half
    // an origin counts as none. Both keep their stored size.
    const QByteArray frames[] = {
        R"({"text": "", "fontName": "x", "fontSize": 14, "opacity": 1, "windowX": 50000, "windowY": 40000, "windowWidth": 300, "windowHeight": 200})",
        R"({"text": "", "fontName": "x", "fontSize": 14, "opacity": 1, "windowX": 50, "windowWidth": 300, "windowHeight": 200})",
    };
    for (const QByteArray& json : frames) {
        store(json);
        KivraNotesManager manager;
        const QRect geometry = manager.windowController()->geometry();
        EXPECT_EQ(geometry.size(), QSize(300, 200)) << json.constData();
        // One pixel of slack, because center() rounds down for even sizes.
        EXPECT_LE(qAbs(geometry.center().x() - area.center().x()), 1) << json.constData();
        EXPECT_LE(qAbs(geometry.center().y() - area.center().y()), 1) << json.constData();
    }
    // Exactly one line for two frames: only the frame off the screen is logged, the one without an
    // origin is centred silently.
    EXPECT_EQ(log.startingWith(QStringLiteral("[notes] the saved frame lies on no screen")).size(), 1);
}

// Clear asks first; copy, cut and paste go through the clipboard as plain
// text and store what they change.
TEST_F(NotesWindowTest, ClearAndTheEditActions)
{
    KivraNotesManager manager;
    manager.showWindow();
    KivraNotesWindowController* window = manager.windowController();
    PlaceholderTextView* text = window->textView();

    auto alert = [] { return qApp->findChild<QMessageBox*>(QStringLiteral("clearNotesAlert")); };
    // Picks the box by visibility, since one answered earlier may still exist, hidden.
    auto answer = [&](const QString& button) {
        QMessageBox* box = nullptr;
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* candidate = qobject_cast<QMessageBox*>(widget); candidate && candidate->isVisible())
                box = candidate;
        // Inside a lambda a failed ASSERT leaves only the lambda; the test goes on with its next
        // line.
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), QStringLiteral("Clear Notes?"));
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button)
                b->click();
    };
    window->clearClicked(); // empty: no alert
    // Waits before looking, so that an alert opened a little late would still be found.
    ASSERT_TRUE(MainThreadMarks::waitForQueued());
    for (QWidget* widget : QApplication::allWidgets())
        EXPECT_FALSE(qobject_cast<QMessageBox*>(widget) && widget->isVisible());
    Q_UNUSED(alert);

    text->setPlainText(QStringLiteral("keep me"));
    // clearClicked() has to return with its alert already showing: if it blocked until the answer,
    // the next line would never run to give one.
    window->clearClicked();
    answer(QStringLiteral("Cancel"));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("keep me"));
    window->clearClicked();
    answer(QStringLiteral("Clear"));
    EXPECT_TRUE(text->toPlainText().isEmpty());

    QClipboard* clipboard = QGuiApplication::clipboard();
    text->setPlainText(QStringLiteral("alpha beta gamma"));
    // A marker: copy and cut without a selection must leave it in place, not replace it with empty
    // text.
    clipboard->setText(QStringLiteral("untouched"));
    QTextCursor cursor = text->textCursor();
    cursor.clearSelection();
    text->setTextCursor(cursor);
    window->copy();
    window->cut();
    EXPECT_EQ(clipboard->text(), QStringLiteral("untouched"));

    // The shortcut copies the selection as plain text.
    cursor.setPosition(6);
    // Positions 6 to 10 of "alpha beta gamma" hold "beta".
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    text->setTextCursor(cursor);
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("beta"));
    EXPECT_FALSE(clipboard->mimeData()->hasHtml());

    // Paste replaces the selection; the caret ends after it; it is stored.
    clipboard->setText(QStringLiteral("δέλτα"));
    // "beta" is still selected from the copy, so the paste replaces it.
    QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("alpha δέλτα gamma"));
    // The replaced word began at 6 and the pasted one has 5 letters, so the caret stands at 11.
    EXPECT_EQ(text->textCursor().position(), 6 + 5);
    EXPECT_EQ(KivraNotesSettings::load().text, QStringLiteral("alpha δέλτα gamma"));

    // Cut takes the selection out and stores.
    cursor = text->textCursor();
    cursor.setPosition(0);
    // The first six characters include the space after "alpha", so the text left begins directly
    // with the next word.
    cursor.setPosition(6, QTextCursor::KeepAnchor);
    text->setTextCursor(cursor);
    window->cut();
    EXPECT_EQ(clipboard->text(), QStringLiteral("alpha "));
    EXPECT_EQ(KivraNotesSettings::load().text, QStringLiteral("δέλτα gamma"));

    // Nothing on the clipboard: paste changes nothing.
    clipboard->clear();
    window->paste();
    EXPECT_EQ(text->toPlainText(), QStringLiteral("δέλτα gamma"));
}

// The user's close turns the notes setting off, tells the setup and the holder.
TEST_F(NotesWindowTest, ClosingTheWindowTurnsNotesOff)
{
    // Switched on first, so that finding it off at the end proves the close did it.
    VeskPreferences::setNotesEnabled(true);
    int changes = 0;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(
        KivraNotesWindowController::NotesStateChangedNotification,
        [&changes](const Notification&) { ++changes; }, &context);
    KivraNotesManager manager;
    QSignalSpy closed(&manager, &KivraNotesManager::closedByUser);
    manager.showWindow();
    manager.windowController()->textView()->setPlainText(QStringLiteral("last words"));
    // Closes the window itself, not through the manager's close(), as the user would.
    manager.windowController()->close();
    // wait() counts only signals that arrive while it runs, so closedByUser has to come from the
    // event loop after close() has returned. Emitted inside close(), it would make this time out.
    EXPECT_TRUE(closed.wait(5000));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(VeskPreferences::isNotesEnabled());
    EXPECT_EQ(KivraNotesSettings::load().text, QStringLiteral("last words"));
}

TEST(PlaceholderTextViewTest, PlaceholderSitsInsideTheInsets)
{
    PlaceholderTextView view;
    EXPECT_EQ(view.placeholderInsets(), QMargins(12, 10, 12, 0));
    // 24 in from the left and 20 down from the top of a full redraw.
    EXPECT_EQ(view.placeholderRect(QRect(0, 0, 400, 300)), QRect(24, 20, 352, 280));
}

} // namespace
