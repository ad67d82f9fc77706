/*
 * Shows a drop's name in a title field and renames the drop in place. Clicks on the resting
 * header, either its own mouse releases or those the event filter takes from the title, lead to
 * didTapOnDropTitle, which opens the rename. Return, Escape, the confirm icon and a loss of focus
 * lead to endEditing, which first applies the text in textShouldEndEditing and then resets the
 * header in controlTextDidEndEditing. m_tapAttached decides whether a click opens a rename or
 * belongs to the text field, and m_editing lets each rename end once. applyLook records the look
 * that paintEvent draws from.
 */
#include "mainwindow/MainDropItemView.h"

#include "dropsui/client/DropsController.h"
#include "foundation/URLs.h"
#include "foundation/ui/images/VectorPictures.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "mainwindow/DropTitleField.h"
#include "mainwindow/MainDropItemViewDelegate.h"
#include "notifications/VeskNotification.h"
#include "service/VeskSegmentClient.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor RenamingBorderColor(0, 122, 255);

QColor backgroundColor(MainDropItemView::Look look)
{
    // Both resting looks are translucent white, at 30% and 62% opacity, so what lies behind the
    // header tints it; renaming gets opaque white.
    switch (look) {
    case MainDropItemView::Look::RestingDark:
        return QColor::fromRgbF(1, 1, 1, 0.3f);
    case MainDropItemView::Look::RestingLight:
        return QColor::fromRgbF(1, 1, 1, 0.62f);
    case MainDropItemView::Look::Renaming:
        break;
    }
    return Qt::white;
}

QColor titleColor(MainDropItemView::Look look)
{
    switch (look) {
    case MainDropItemView::Look::RestingDark:
        return Qt::white;
    case MainDropItemView::Look::RestingLight:
        return QColor(65, 65, 65);
    case MainDropItemView::Look::Renaming:
        break;
    }
    return Qt::black;
}

} // namespace

MainDropItemView::MainDropItemView(const VSKDropRef& drop, QWidget* parent)
    : QWidget(parent), m_drop(drop), m_isFromAnnotate(drop && drop->isFromAnnotate())
{
    setObjectName(QStringLiteral("MainDropItemView"));
    // setUp is virtual, but a call made during construction runs this class's version even when
    // the object is of a derived class. The same holds for the title and icon getters it calls.
    setUp();
}

MainDropItemView::~MainDropItemView() = default;

void MainDropItemView::setUp()
{
    m_tapAttached = true;
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    applyLook(restingLook());
    QLineEdit* title = dropTitle();
    title->setText(m_drop ? nameWithoutExtension(m_drop->name()) : QString());
    pencilIcon()->show();
    editTitleIcon()->hide();
    title->setReadOnly(true);
    layoutParts();
}

void MainDropItemView::setDrop(const VSKDropRef& drop)
{
    m_drop = drop;
    dropTitle()->setText(drop ? nameWithoutExtension(drop->name()) : QString());
}

QLineEdit* MainDropItemView::dropTitle()
{
    if (!m_dropTitle) {
        auto* title = new DropTitleField(this);
        title->setObjectName(QStringLiteral("dropTitle"));
        QFont font = title->font();
        font.setPointSizeF(TitlePointSize);
        title->setFont(font);
        title->setReadOnly(true);
        // Click focus keeps the title out of the Tab order; didTapOnDropTitle gives it the focus
        // itself.
        title->setFocusPolicy(Qt::ClickFocus);
        title->installEventFilter(this);
        m_dropTitle = title;
        // m_dropTitle has to be set by now, since applyLook colours the title through it. This
        // also brings in the look that setUp chose before the title existed.
        applyLook(m_look);
    }
    return m_dropTitle;
}

QLabel* MainDropItemView::pencilIcon()
{
    if (!m_pencilIcon) {
        m_pencilIcon = new QLabel(this);
        m_pencilIcon->setObjectName(QStringLiteral("pencilIcon"));
        m_pencilIcon->setFixedSize(IconSize, IconSize);
        m_pencilIcon->setPixmap(
            VectorPictures::pixmap(QStringLiteral(":/mainwindow/pellmar_annotate.svg"), IconSize));
        // Mouse events pass through the pencil to the header below, so a click on it starts a
        // rename like any other.
        m_pencilIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    return m_pencilIcon;
}

QLabel* MainDropItemView::editTitleIcon()
{
    if (!m_editTitleIcon) {
        m_editTitleIcon = new QLabel(this);
        m_editTitleIcon->setObjectName(QStringLiteral("editTitleIcon"));
        m_editTitleIcon->setFixedSize(IconSize, IconSize);
        m_editTitleIcon->setPixmap(
            VectorPictures::pixmap(QStringLiteral(":/mainwindow/edit_title_confirm.svg"), IconSize));
        m_editTitleIcon->setCursor(Qt::PointingHandCursor);
        m_editTitleIcon->installEventFilter(this);
        m_editTitleIcon->hide();
    }
    return m_editTitleIcon;
}

// ---- Clicks

void MainDropItemView::sendWaitNotice()
{
    VeskNotification::notifyWithTitle(WaitTitle, WaitMessage);
}

void MainDropItemView::didTapOnDropTitle()
{
    if (m_isReadOnly) {
        sendWaitNotice();
        return;
    }
    // m_dropTitleTouched stays set until controlTextDidEndEditing, so a second call during a
    // rename cannot overwrite m_oldName with half-typed text.
    if (m_dropTitleTouched || (m_drop && m_drop->isLocked()))
        return;

    // While this flag is set, controlTextDidEndEditing does nothing and a FocusOut does not end
    // the rename, so focus changes during the steps below cannot undo them.
    m_isSettingUp = true;
    QLineEdit* title = dropTitle();
    title->setReadOnly(false);
    applyLook(Look::Renaming);
    editTitleIcon()->show();
    editTitleIcon()->raise();
    title->setFocus(Qt::MouseFocusReason);
    m_dropTitleTouched = true;
    m_oldName = title->text();
    title->setSelection(0, m_oldName.length());
    title->update();
    m_editing = true;
    m_isSettingUp = false;
    // From here on the title's mouse events reach the text field, to place the cursor or select
    // text, until the rename ends.
    m_tapAttached = false;
}

void MainDropItemView::didTapEditTitleCheck()
{
    if (m_isReadOnly || (m_drop && m_drop->isLocked())) {
        sendWaitNotice();
        return;
    }
    // The rename ends before the notice, so the delegate hears of the Enter key only after the new
    // name has been handed on.
    endEditing();
    enterNotice();
}

void MainDropItemView::enterNotice()
{
    if (!m_isFromAnnotate || !m_isFirstTime)
        return;
    // The notice is given at most once in the life of a header, and it counts as given even when
    // no delegate is set.
    m_isFirstTime = false;
    if (m_delegate)
        m_delegate->didTapEnterKey();
}

// ---- Editing

void MainDropItemView::endEditing()
{
    if (!m_editing)
        return;
    // Cleared before anything else: applying the name or clearing the focus can send the title a
    // FocusOut, whose handler calls endEditing again. With the flag already down, that inner call
    // returns at once and the name is applied a single time.
    m_editing = false;
    textShouldEndEditing();
    controlTextDidEndEditing();
    if (m_dropTitle && m_dropTitle->hasFocus())
        m_dropTitle->clearFocus();
}

bool MainDropItemView::doCommandBySelector(TextCommand command)
{
    switch (command) {
    case TextCommand::InsertNewline:
        endEditing();
        enterNotice();
        return true;
    case TextCommand::CancelOperation:
        // Escape takes the same path as Return after putting the old text back. With a drop set,
        // the name is therefore still applied and didTitleChange still reaches the delegate, even
        // though the user cancelled.
        dropTitle()->setText(m_oldName);
        endEditing();
        return false;
    case TextCommand::Other:
        break;
    }
    return false;
}

bool MainDropItemView::textShouldEndEditing()
{
    applyLook(restingLook());
    editTitleIcon()->hide();
    // Without a drop there is nothing to rename; controlTextDidEndEditing, which endEditing calls
    // next, makes the header clickable again.
    if (!m_drop)
        return true;

    const QString name = m_drop->name();
    const QString extension = URLs::pathExtension(name);
    QLineEdit* title = dropTitle();
    // An empty title falls back to the drop's current name, and so does whatever was typed when
    // that name has no extension.
    if (title->text().isEmpty() || extension.isEmpty())
        title->setText(nameWithoutExtension(name));
    const QString text = removingForbiddenCharacters(title->text());
    title->setText(text);

    if (!m_drop->shareURL().isEmpty()) {
        const QString newName = text.isEmpty() ? QString() : appendingExtension(text, extension);
        const VSKDropRef drop = m_drop; // the drops list may tell the owner, who may replace us
        DropsController::shared().renameDrop(drop, newName);
    } else {
        // Here the title may already carry the extension. For a "png" drop, "holiday.png" stays as
        // it is, while "holiday" becomes "holiday.png" and "holiday.jpg" becomes
        // "holiday.jpg.png".
        const QString typed = URLs::pathExtension(text);
        const QString newName =
            (!typed.isEmpty() && typed == extension) ? text : appendingExtension(text, extension);
        m_drop->setName(newName);
        // Unlike the branch above, this leaves the extension visible in the title, so the next
        // rename can begin with "holiday.png" as its old name.
        title->setText(newName);
    }
    if (m_delegate)
        m_delegate->didTitleChange();

    m_tapAttached = true;
    if (const auto client = VeskSegmentClient::sharedClient())
        client->trackEventForCurrentUser(RenamedEvent, VeskSegmentEvent::Source::medium(RenamedEventSource));
    return true;
}

void MainDropItemView::controlTextDidEndEditing()
{
    if (m_isSettingUp)
        return;
    applyLook(restingLook());
    editTitleIcon()->hide();
    dropTitle()->setReadOnly(true);
    dropTitle()->deselect();
    dropTitle()->setCursorPosition(0);
    m_dropTitleTouched = false;
    m_tapAttached = true;
}

// ---- Names

QString MainDropItemView::nameWithoutExtension(const QString& name)
{
    const QString extension = URLs::pathExtension(name);
    // The extra 1 is the dot: "photo.png" has 9 characters, less 3 for "png" and 1 for the dot,
    // which leaves the 5 of "photo".
    return extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1);
}

QString MainDropItemView::appendingExtension(const QString& text, const QString& extension)
{
    return extension.isEmpty() ? text : text + QLatin1Char('.') + extension;
}

QString MainDropItemView::removingForbiddenCharacters(const QString& text)
{
    QString result;
    result.reserve(text.size());
    // Characters are dropped without a substitute, so "a/b?c" becomes "abc".
    for (const QChar c : text) {
        if (!RemovedCharacters.contains(c))
            result.append(c);
    }
    return result;
}

// ---- Looks and layout

MainDropItemView::Look MainDropItemView::restingLook() const
{
    return Zovodazarize::isDarkMode() ? Look::RestingDark : Look::RestingLight;
}

void MainDropItemView::applyLook(Look look)
{
    m_look = look;
    if (m_dropTitle) {
        QPalette palette = m_dropTitle->palette();
        palette.setColor(QPalette::Text, titleColor(look));
        // The transparent base lets the background painted by the header show behind the title.
        palette.setColor(QPalette::Base, Qt::transparent);
        m_dropTitle->setPalette(palette);
    }
    update();
}

void MainDropItemView::layoutParts()
{
    QLineEdit* title = dropTitle();
    const int titleHeight = qMin(height(), title->sizeHint().height());
    // In a header 300 wide the title starts at 5 and is 300 - 5 - 30 = 265 wide, ending at 270,
    // and the icons start at 300 - 10 - 11 = 279, clear of it. qMax keeps the width from going
    // negative in a header narrower than 35.
    title->setGeometry(TitleLeadingMargin, (height() - titleHeight) / 2,
                       qMax(0, width() - TitleLeadingMargin - TitleTrailingMargin), titleHeight);
    const QRect iconRect(width() - IconTrailingMargin - IconSize, (height() - IconSize) / 2, IconSize,
                         IconSize);
    // Both icons share one rect; didTapOnDropTitle raises the confirm icon over the pencil, which
    // stays shown.
    pencilIcon()->setGeometry(iconRect);
    editTitleIcon()->setGeometry(iconRect);
}

void MainDropItemView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

// When the appearance has changed, applyLook asks for another repaint from inside this one. On
// that pass the look already matches, so the repaints stop there.
void MainDropItemView::paintEvent(QPaintEvent*)
{
    // The appearance may have changed since the last redraw.
    if (m_look != Look::Renaming && m_look != restingLook())
        applyLook(restingLook());

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const bool renaming = m_look == Look::Renaming;
    // The 2 pixel border is centred on the path, 1 pixel to each side, so moving the path in by 1
    // keeps the whole stroke inside the widget.
    const qreal inset = renaming ? 1.0 : 0.0;
    path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), CornerRadius, CornerRadius);
    painter.fillPath(path, backgroundColor(m_look));
    if (renaming)
        painter.strokePath(path, QPen(RenamingBorderColor, 2));
}

void MainDropItemView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A repaint is enough, since paintEvent picks the resting look for the new appearance.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange)
        update();
}

// ---- Events

void MainDropItemView::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that was pressed even if the pointer has left it, so the
    // rect check lets the user cancel a click by dragging away.
    if (m_tapAttached && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        didTapOnDropTitle();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

bool MainDropItemView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editTitleIcon) {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            didTapEditTitleCheck();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched != m_dropTitle)
        return QWidget::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The resting title is part of the header's click area.
        return m_tapAttached;
    case QEvent::MouseButtonRelease:
        if (m_tapAttached) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                didTapOnDropTitle();
            return true;
        }
        break;
    case QEvent::KeyPress: {
        if (!m_editing)
            break;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            doCommandBySelector(TextCommand::InsertNewline);
            return true;
        }
        if (key == Qt::Key_Escape) {
            // Editing ends either way; the key goes no further than the title.
            doCommandBySelector(TextCommand::CancelOperation);
            return true;
        }
        break;
    }
    case QEvent::FocusOut: {
        // Another window becoming active does not end a rename; losing focus
        // inside the window does.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (m_editing && !m_isSettingUp && reason != Qt::ActiveWindowFocusReason &&
            reason != Qt::PopupFocusReason)
            endEditing();
        // The event still goes on to the line edit, which needs it to leave its focused state. A
        // rename ended this way gives no enter notice.
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
