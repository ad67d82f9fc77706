// The small text classes: the editing field, the whole-number formatter, the
// spaced label, the vertically centred fields and the box behind fields.
#include "foundation/ui/cells/RoundedTextFieldCell.h"
#include "foundation/ui/cells/TextCellCentring.h"
#include "foundation/ui/cells/VeskTextFieldVerticalCell.h"
#include "foundation/ui/controls/VeskCustomLabel.h"
#include "foundation/ui/controls/VeskIntegerValueFormatter.h"
#include "foundation/ui/controls/VeskTextField.h"
#include "foundation/ui/controls/VeskTextFieldBackgroundView.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

TEST(VeskIntegerValueFormatterTest, AcceptsWholeNumbersAndBeepsAtTheRest)
{
    VeskIntegerValueFormatter formatter;
    int beeps = 0;
    formatter.setBeep([&] { ++beeps; });
    // The answer is Acceptable or Invalid, never Intermediate in these rows. An empty text and a
    // space on either side pass; a lone sign does not.
    const struct
    {
        const char* text;
        bool valid;
    } rows[] = {{"12", true},   {"-3", true}, {"+4", true},   {" 7", true}, {"7 ", true},   {"", true},
                {"12a", false}, {"-", false}, {"1.5", false}, {"a", false}, {"1 2", false}, {"--1", false}};
    for (const auto& row : rows) {
        QString text = QString::fromLatin1(row.text);
        int position = text.size();
        const int beepsBefore = beeps;
        EXPECT_EQ(formatter.validate(text, position),
                  row.valid ? QValidator::Acceptable : QValidator::Invalid)
            << '"' << row.text << '"';
        // One beep for each refused text and none for an accepted one, counted per row so that a
        // failure names its text.
        EXPECT_EQ(beeps - beepsBefore, row.valid ? 0 : 1) << '"' << row.text << '"';
        // validate takes the text by reference and could rewrite it; it must leave the spaces in "
        // 7" alone.
        EXPECT_EQ(text, QString::fromLatin1(row.text));
    }
}

TEST(VeskIntegerValueFormatterTest, FieldRefusesTheKeyThatBreaksTheNumber)
{
    QLineEdit field;
    VeskIntegerValueFormatter formatter;
    int beeps = 0;
    formatter.setBeep([&] { ++beeps; });
    field.setValidator(&formatter);
    // The a would make "12a", which is Invalid, so the field keeps "12" and beeps once. The 3 then
    // gives "123".
    QTest::keyClicks(&field, QStringLiteral("12a3"));
    EXPECT_EQ(field.text(), QStringLiteral("123"));
    EXPECT_EQ(beeps, 1);
    // Going through "12" and "1" to the empty text stays silent, because the empty text is
    // accepted. Otherwise the last digit could not be deleted.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(field.text(), QString());
    EXPECT_EQ(beeps, 1);
}

// Puts the field under test beside a plain one, so that focus can move away from it and back, and
// records each notice that editing began.
class VeskTextFieldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field = new VeskTextField(&window));
        layout->addWidget(other = new QLineEdit(&window));
        // The callback captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed; the notification centre outlives both.
        observer = NotificationCenter::defaultCenter().addObserver(
            VeskTextField::EditorDidBecomeActiveNotification,
            [this](const Notification& note) { posted << note.object.value<QObject*>(); });
        window.show();
        window.activateWindow();
        // Focus events reach only widgets of the active window, so without this wait the setFocus
        // calls in the tests would have no effect yet.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Activating the window may have put the focus in the field and posted a notice. Moving
        // the focus away and then clearing the list gives each test an unfocused field and an
        // empty record.
        other->setFocus();
        posted.clear();
    }
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(observer); }

    QWidget window;
    VeskTextField* field = nullptr;
    QLineEdit* other = nullptr;
    NotificationCenter::Token observer = 0;
    QList<QObject*> posted;
};

TEST_F(VeskTextFieldTest, NotClickableFieldIsEditableOnlyWhileFocused)
{
    field->setIsClickableToBeginEditing(false);
    field->setReadOnly(true);

    // Gaining focus lifts the read-only flag set above and losing it puts the flag back, so the
    // field cannot be typed into unless it has the focus.
    field->setFocus();
    EXPECT_FALSE(field->isReadOnly());
    EXPECT_EQ(posted, QList<QObject*>{field});
    EXPECT_EQ(field->palette().color(QPalette::Text), QColor(50, 64, 83));
    EXPECT_EQ(field->palette().color(QPalette::Base), QColor(Qt::white));

    QTest::keyClicks(field, QStringLiteral("hi"));
    EXPECT_EQ(field->text(), QStringLiteral("hi"));
    other->setFocus();
    EXPECT_TRUE(field->isReadOnly());
}

TEST_F(VeskTextFieldTest, ClickableFieldKeepsItsReadOnlyFlag)
{
    EXPECT_TRUE(field->isClickableToBeginEditing());
    field->setReadOnly(true);
    // The click gives focus and posts the notice, but a clickable field leaves the read-only flag
    // to its owner.
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_EQ(posted, QList<QObject*>{field});
    other->setFocus();
    field->setReadOnly(false);
    field->setFocus();
    other->setFocus();
    EXPECT_FALSE(field->isReadOnly());
    // One notice per gain of focus: the click and the later setFocus. Losing focus adds none.
    EXPECT_EQ(posted.size(), 2);
}

TEST(VeskCustomLabelTest, SpacingAppliesToTheTextItWasSetOn)
{
    QLabel plain(QStringLiteral("Spaced out"));
    VeskCustomLabel label(QStringLiteral("Spaced out"));
    // The initial spacing of 1 is not applied until set.
    EXPECT_EQ(label.characterSpacing(), 1);
    EXPECT_EQ(label.text(), QStringLiteral("Spaced out"));
    EXPECT_EQ(label.sizeHint(), plain.sizeHint());

    label.setCharacterSpacing(6);
    EXPECT_EQ(label.stringValue(), QStringLiteral("Spaced out"));
    // "Spaced out" has ten characters and so nine gaps; at 6 each, the label must be at least 54
    // wider than the plain one.
    EXPECT_GE(label.sizeHint().width(), plain.sizeHint().width() + 6 * 9);

    // The new text arrives without spacing although the stored value is still 6. Whoever changes
    // the text has to set the spacing again to see it.
    label.setText(QStringLiteral("Spaced out"));
    EXPECT_EQ(label.characterSpacing(), 6);
    EXPECT_EQ(label.sizeHint(), plain.sizeHint());

    // Other formatting gives way to the spacing; markup-like text stays text.
    label.setText(QStringLiteral("<b>A &amp; B</b>"));
    label.setCharacterSpacing(0);
    // The spacing is applied to the text as displayed, with tags and entities resolved. The equal
    // width below shows that the bold is gone.
    EXPECT_EQ(label.stringValue(), QStringLiteral("A & B"));
    plain.setText(QStringLiteral("A & B"));
    EXPECT_EQ(label.sizeHint().width(), plain.sizeHint().width());
}

TEST(VeskCustomLabelTest, ClicksGoToTheViewBehind)
{
    QWidget host;
    host.resize(200, 50);
    // Declared after its parent, so it is destroyed first and detaches itself; in the other order
    // the parent would try to delete an object on the stack.
    VeskCustomLabel label(QStringLiteral("Through"), &host);
    label.setGeometry(0, 0, 200, 50);
    // The label covers this point, yet the lookup passes over it and finds no child.
    EXPECT_EQ(host.childAt(20, 20), nullptr);
}

TEST(TextCellCentringTest, CentresTheNaturalHeightInTheTitleRect)
{
    // The top is title.y + (title height - text height) / 2: 30 + (40 - 16) / 2 is 42. Text taller
    // than its title gives a negative offset, (10 - 16) / 2 = -3, and sticks out equally above and
    // below.
    const struct
    {
        QRectF title;
        qreal height;
        QRectF centred;
    } rows[] = {
        {{0, 0, 100, 40}, 16, {0, 12, 100, 16}},
        {{7, 30, 80, 40}, 16, {7, 42, 80, 16}},
        {{0, 0, 100, 16}, 16, {0, 0, 100, 16}},
        {{0, 0, 100, 10}, 16, {0, -3, 100, 16}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(TextCellCentring::centredRect(row.title, row.height), row.centred);
}

namespace {

// Rows of the image that hold dark text pixels: [first, last].
std::pair<int, int> inkRows(const QImage& image)
{
    int first = -1;
    int last = -1;
    // The outermost 2 rows and 4 columns are left out, so that marks at the field's edge do not
    // count as text. If no dark pixel is found the result is {-1, -1}.
    for (int y = 2; y < image.height() - 2; ++y) {
        for (int x = 4; x < image.width() - 4; ++x) {
            if (qGray(image.pixel(x, y)) < 100) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

// Shows the field and measures where its text lands. The ASSERT macros return from this function
// only, so the calling test carries on after a failure here.
template <typename Field> void expectTextCentred(Field& field, bool focus)
{
    field.setFrame(false);
    // Asks for the top on purpose: a plain line edit would then draw there, so a centred result
    // has to come from the class under test.
    field.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    field.setText(QStringLiteral("Hxg"));
    field.resize(120, 60);
    QPalette colours = field.palette();
    colours.setColor(QPalette::Text, Qt::black);
    colours.setColor(QPalette::Base, Qt::white);
    field.setPalette(colours);
    field.show();
    if (focus) {
        field.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
        field.setFocus();
    }
    const auto [first, last] = inkRows(field.grab().toImage());
    ASSERT_GE(first, 0);
    // The middle of a 60-high field is 30. The margin of 4 is there because the inked rows are not
    // exactly symmetric about the middle of the font's line.
    EXPECT_NEAR((first + last) / 2.0, 30, 4) << first << ".." << last;
}

} // namespace

TEST(TextCellCentringTest, VerticalCellDrawsAndEditsInTheCentredRect)
{
    VeskTextFieldVerticalCell cell;
    expectTextCentred(cell, false);
    const QRect title = cell.titleRect();
    const QRect centred = cell.centredTextRect();
    EXPECT_EQ(centred.height(), cell.fontMetrics().height());
    EXPECT_NEAR(centred.center().y(), title.center().y(), 1);
    // Editing keeps the text where it was drawn.
    expectTextCentred(cell, true);
}

TEST(TextCellCentringTest, RoundedCellShowsTextCentredWhenNotEditing)
{
    RoundedTextFieldCell cell;
    expectTextCentred(cell, false);
    const QRect bounds(0, 0, 100, 40);
    const int height = cell.fontMetrics().height();
    // Integer division rounds the top down for an odd remainder: a height of 17 gives (40 - 17) /
    // 2 = 11.
    EXPECT_EQ(cell.titleRectForBounds(bounds), QRect(0, (40 - height) / 2, 100, height));
}

TEST(VeskTextFieldBackgroundViewTest, WhiteRoundedBoxWithBlueBorder)
{
    QWidget host;
    QPalette colours = host.palette();
    // Black behind the box makes uncovered pixels dark, which the corner check at the end relies
    // on.
    colours.setColor(QPalette::Window, Qt::black);
    host.setPalette(colours);
    host.setAutoFillBackground(true);
    host.resize(60, 30);
    VeskTextFieldBackgroundView box(&host);
    box.setGeometry(0, 0, 60, 30);
    const QImage image = host.grab().toImage();
    EXPECT_EQ(image.pixelColor(30, 15), QColor(Qt::white));
    const QColor border = image.pixelColor(30, 0);
    EXPECT_NEAR(border.red(), 58, 3);
    EXPECT_NEAR(border.green(), 105, 3);
    EXPECT_NEAR(border.blue(), 171, 3);
    EXPECT_EQ(image.pixelColor(0, 15), border);
    // The rounded corner leaves the very corner mostly uncovered.
    EXPECT_LT(image.pixelColor(0, 0).blue(), border.blue());
}
