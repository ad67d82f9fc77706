// RequestVideoView: the widgets and how the state record shows in them.

#include "mainwindow/request/RequestVideoView.h"

#include "foundation/ui/images/VectorPictures.h"
#include "foundation/ui/style/KivraColors.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "mainwindow/OverlaySpinner.h"
#include "mainwindow/request/RequestVideoSuccessView.h"
#include "mainwindow/request/RequestVideoWrapper.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsBlurEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The form page and the success view that replaces it both use this as their minimum width, so the
// sheet need not narrow when one takes the other's place.
constexpr int FormWidth = 420;

QLabel* headline(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Stacks a bold title over a control. Adding the control to the layout makes the new box its
// parent, so the parent a control was created with, such as m_column, is only its first owner.
QWidget* section(const QString& title, QWidget* control, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(headline(title, box));
    layout->addWidget(control);
    return box;
}

// The style sheet draws the field's background and rounding, so Qt's own frame is switched off.
// The 10px padding is also where the message hint starts its text; change both together.
QLineEdit* textField(const QString& name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setFrame(false);
    field->setStyleSheet(
        QStringLiteral("QLineEdit { padding: 10px; border-radius: 8px; background: palette(base); }"));
    return field;
}

// QLineEdit::setText moves the cursor to the end and drops the selection and undo history, so a
// field that already shows the text is left alone. With the cursor at 3 in "abxcd", rendering
// "abxcd" again keeps it at 3, where a plain setText would send it to 5.
void setTextKeepingCursor(QLineEdit* field, const QString& text)
{
    if (field->text() != text)
        field->setText(text);
}

} // namespace

// The order matters: m_state gets its values before the body runs, buildForm creates the widgets,
// and only then can render, which uses them without null checks, copy the state into them.
RequestVideoView::RequestVideoView(QWidget* parent) : QWidget(parent), m_state(initialState())
{
    setObjectName(QStringLiteral("requestVideoView"));
    buildForm();
    render();
}

RequestVideoView::~RequestVideoView() = default;

// Builds the form page once; later changes go through render. m_formPage and m_column must exist
// before buildHeader and buildCard run, because those use m_column as a parent.
void RequestVideoView::buildForm()
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_formPage = new QWidget(this);
    m_formPage->setObjectName(QStringLiteral("requestForm"));
    m_formPage->setMinimumWidth(FormWidth);
    auto* pageLayout = new QVBoxLayout(m_formPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);

    m_column = new QWidget(m_formPage);
    m_column->setObjectName(QStringLiteral("requestFormColumn"));
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    auto* cardBox = new QWidget(m_column);
    auto* cardLayout = new QVBoxLayout(cardBox);
    cardLayout->setContentsMargins(12, 0, 12, 12);
    cardLayout->setSpacing(24);
    cardLayout->addWidget(buildCard());
    column->addWidget(cardBox);
    pageLayout->addWidget(m_column);

    // The effect sits on the column and not on the page, so it can blur the header and the card
    // while the spinner above them stays sharp. setGraphicsEffect hands ownership of it to the
    // column.
    m_blur = new QGraphicsBlurEffect(m_column);
    m_blur->setBlurRadius(0);
    m_blur->setEnabled(false);
    m_column->setGraphicsEffect(m_blur);

    // A child of the page and not of the column: render disables and blurs the column while
    // loading, and the spinner must escape both. It is in no layout, so placeSpinner positions it
    // by hand.
    m_spinner = new OverlaySpinner(m_formPage);
    m_spinner->setObjectName(QStringLiteral("loadingSpinner"));
    m_spinner->setColor(palette().color(QPalette::WindowText));
    m_spinner->resize(32, 32);
    m_spinner->hide();

    m_stack->addWidget(m_formPage);
}

QWidget* RequestVideoView::buildHeader()
{
    auto* header = new QWidget(m_column);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* back = new QPushButton(header);
    back->setObjectName(QStringLiteral("backButton"));
    back->setFlat(true);
    back->setIcon(QIcon(QStringLiteral(":/request/arrow.left.svg")));
    back->setToolTip(tr("Back"));
    connect(back, &QPushButton::clicked, this, [this] { closeForm(); });
    layout->addWidget(back);
    layout->addWidget(headline(QStringLiteral("Request"), header));
    layout->addStretch(1);
    return header;
}

// Puts the form's rows together from top to bottom. Each build method returns a finished widget
// that the card's layout then adopts, and keeps in members the widgets render needs later.
QWidget* RequestVideoView::buildCard()
{
    auto* card = new QFrame(m_column);
    card->setObjectName(QStringLiteral("requestCard"));
    // The selector names the card's object because QLabel is a QFrame too: a bare QFrame rule
    // would draw the border and background around every label inside the card.
    card->setStyleSheet(QStringLiteral("QFrame#requestCard { background: %1; border-radius: 10px;"
                                       " border: 1px solid rgba(128, 128, 128, 51); }")
                            .arg(KivraColors::stackBackColor().name()));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    layout->addWidget(buildContentTypeSection());

    m_titleField = textField(QStringLiteral("titleField"), card);
    // textEdited reports typing by the user but not setText, so when render writes the field the
    // change does not come back here as a new edit. The other two text fields rely on the same
    // thing.
    connect(m_titleField, &QLineEdit::textEdited, this,
            [this](const QString& text) { setFieldFromEdit(&State::title, text); });
    layout->addWidget(section(QStringLiteral("Title"), m_titleField, card));

    layout->addWidget(buildMessageSection());

    m_customIDField = textField(QStringLiteral("customIDField"), card);
    m_customIDField->setPlaceholderText(QStringLiteral("E.g. ticket number"));
    connect(m_customIDField, &QLineEdit::textEdited, this,
            [this](const QString& text) { setFieldFromEdit(&State::customID, text); });
    layout->addWidget(section(QStringLiteral("Custom ID (Optional)"), m_customIDField, card));

    layout->addWidget(buildCollectLogsRow());
    layout->addWidget(buildButtons());
    return card;
}

// One checkable button for each content type, in an exclusive group so that checking one unchecks
// the others.
QWidget* RequestVideoView::buildContentTypeSection()
{
    auto* segments = new QWidget(m_column);
    segments->setObjectName(QStringLiteral("contentTypeControl"));
    auto* layout = new QHBoxLayout(segments);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_contentTypes = new QButtonGroup(this);
    m_contentTypes->setExclusive(true);
    for (ContentType type : ContentTypes::all) {
        auto* button = new QPushButton(ContentTypes::rawValue(type), segments);
        button->setObjectName(QStringLiteral("contentType") + ContentTypes::rawValue(type));
        button->setCheckable(true);
        layout->addWidget(button, 1);
        // The type's number is the button's id: render finds the button to check with it, and the
        // click handler below casts it back to a type. No type may have the value -1, which makes
        // QButtonGroup choose an id itself.
        m_contentTypes->addButton(button, int(type));
    }
    // idClicked comes from clicks only, so the setChecked in render does not call setContentType
    // again.
    connect(m_contentTypes, &QButtonGroup::idClicked, this,
            [this](int id) { setContentType(static_cast<ContentType>(id)); });
    return section(QStringLiteral("Content type"), segments, m_column);
}

QWidget* RequestVideoView::buildMessageSection()
{
    m_messageField = textField(QStringLiteral("messageField"), m_column);
    connect(m_messageField, &QLineEdit::textEdited, this,
            [this](const QString& text) { setFieldFromEdit(&State::message, text); });
    // The hint lies over the field's leading edge and lets clicks through.
    m_messageHint = new QWidget(m_messageField);
    m_messageHint->setObjectName(QStringLiteral("messageHint"));
    m_messageHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The hint is in no layout, so nothing resizes it with the field; eventFilter watches the
    // field's resize events and does that.
    m_messageField->installEventFilter(this);
    auto* hint = new QHBoxLayout(m_messageHint);
    // The left margin equals the padding of textField, so the hint starts where typed text would.
    hint->setContentsMargins(10, 0, 10, 0);
    hint->setSpacing(4);
    auto* text = new QLabel(QStringLiteral("Add a message"), m_messageHint);
    QPalette hintPalette = text->palette();
    hintPalette.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    text->setPalette(hintPalette);
    auto* pencil = new QLabel(m_messageHint);
    pencil->setPixmap(VectorPictures::pixmap(QStringLiteral(":/request/pencil.svg"), 12));
    hint->addWidget(text);
    hint->addWidget(pencil);
    hint->addStretch(1);
    return section(QStringLiteral("Message (Optional)"), m_messageField, m_column);
}

// Two columns: the logs checkbox, and the recording address that render shows only while the box
// is checked. The address column holds both a picker and a plain label, of which render shows one
// at a time.
QWidget* RequestVideoView::buildCollectLogsRow()
{
    m_collectLogsRow = new QWidget(m_column);
    m_collectLogsRow->setObjectName(QStringLiteral("collectLogsRow"));
    auto* row = new QHBoxLayout(m_collectLogsRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(50);

    auto* collect = new QWidget(m_collectLogsRow);
    auto* collectLayout = new QVBoxLayout(collect);
    collectLayout->setContentsMargins(0, 0, 0, 0);
    collectLayout->setSpacing(8);
    collectLayout->addWidget(headline(QStringLiteral("Collect logs"), collect));
    m_collectLogsToggle = new QCheckBox(collect);
    m_collectLogsToggle->setObjectName(QStringLiteral("collectLogsToggle"));
    // toggled also fires when code changes the box, so render blocks the signal around its own
    // setChecked; this handler is meant for the user's change, which it stores before rendering
    // again.
    connect(m_collectLogsToggle, &QCheckBox::toggled, this, [this](bool on) {
        m_state.collectLogs = on;
        render();
    });
    collectLayout->addWidget(m_collectLogsToggle);
    row->addWidget(collect);

    m_recordingURLColumn = new QWidget(m_collectLogsRow);
    m_recordingURLColumn->setObjectName(QStringLiteral("recordingURLColumn"));
    auto* urlLayout = new QVBoxLayout(m_recordingURLColumn);
    urlLayout->setContentsMargins(0, 0, 0, 0);
    urlLayout->setSpacing(8);
    urlLayout->addWidget(headline(QStringLiteral("Recording URL"), m_recordingURLColumn));
    m_domainPicker = new QComboBox(m_recordingURLColumn);
    m_domainPicker->setObjectName(QStringLiteral("domainPicker"));
    // activated is sent only when the user picks an entry, even the one already chosen, and not
    // when render refills the list or sets the index.
    connect(m_domainPicker, &QComboBox::activated, this,
            [this](int index) { selectDomain(m_domainPicker->itemText(index)); });
    m_domainLabel = headline(QString(), m_recordingURLColumn);
    m_domainLabel->setObjectName(QStringLiteral("domainLabel"));
    urlLayout->addWidget(m_domainPicker);
    urlLayout->addWidget(m_domainLabel);
    row->addWidget(m_recordingURLColumn);
    row->addStretch(1);
    return m_collectLogsRow;
}

QWidget* RequestVideoView::buildButtons()
{
    auto* buttons = new QWidget(m_column);
    auto* layout = new QVBoxLayout(buttons);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    m_createButton = new QPushButton(buttons);
    m_createButton->setObjectName(QStringLiteral("createRequestLinkButton"));
    // The button has no text of its own, as its face is made of labels, so assistive tools need
    // the name given here.
    m_createButton->setAccessibleName(QStringLiteral("Create request link"));
    m_createButton->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_5));
    m_createButton->setMinimumHeight(40);
    // Disabled (while a link is being made) a lighter purple that still keeps
    // the white title readable (4.2:1).
    m_createButton->setStyleSheet(
        QStringLiteral("QPushButton#createRequestLinkButton { background: #7c3aed;"
                       " border: none; border-radius: 10px; }"
                       " QPushButton#createRequestLinkButton:disabled { background: #8b5cf6; }"));
    // A layout inside the button centres the icon, title and shortcut between two stretches. The
    // labels ignore the mouse, so a click on them reaches the button beneath.
    auto* face = new QHBoxLayout(m_createButton);
    face->setContentsMargins(12, 8, 12, 8);
    face->addStretch(1);
    auto* icon = new QLabel(m_createButton);
    icon->setPixmap(VectorPictures::pixmap(QStringLiteral(":/request/requestVideo_mm.svg"), 20));
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    face->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Create request link"), m_createButton);
    title->setStyleSheet(QStringLiteral("color: white; font-weight: 600;"));
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    face->addWidget(title);
    m_shortcutLabel = new QLabel(m_createButton);
    m_shortcutLabel->setObjectName(QStringLiteral("createShortcutLabel"));
    m_shortcutLabel->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 179);"));
    m_shortcutLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    face->addWidget(m_shortcutLabel);
    face->addStretch(1);
    connect(m_createButton, &QPushButton::clicked, this, [this] { createRequestLink(); });
    layout->addWidget(m_createButton);

    auto* previous = new QPushButton(QStringLiteral("See previous requests"), buttons);
    previous->setObjectName(QStringLiteral("seePreviousRequestsButton"));
    previous->setFlat(true);
    QFont font = previous->font();
    font.setBold(true);
    previous->setFont(font);
    // The desktop's dimmed text is too faint on the card; a slate grey keeps
    // the disabled title readable.
    QPalette palette = previous->palette();
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, Zovodazarize::slate600());
    previous->setPalette(palette);
    connect(previous, &QPushButton::clicked, this, [this] { showPreviousRequests(); });
    layout->addWidget(previous, 0, Qt::AlignHCenter);
    return buttons;
}

// Copies the whole state into the widgets, so code that changes m_state calls this afterwards
// instead of touching widgets itself. It can run at any time and repeatedly, which is why text and
// picker entries are rewritten only when they differ. Once navigateToNext is set, the form's
// widgets are no longer updated.
void RequestVideoView::render()
{
    if (m_state.navigateToNext) {
        showSuccessView();
        return;
    }
    // button returns null when no segment has this id; the checked segment then stays as it is.
    if (QAbstractButton* segment = m_contentTypes->button(int(m_state.contentType)))
        segment->setChecked(true);
    setTextKeepingCursor(m_titleField, m_state.title);
    setTextKeepingCursor(m_messageField, m_state.message);
    m_messageHint->setVisible(m_state.message.isEmpty());
    setTextKeepingCursor(m_customIDField, m_state.customID);

    // An unset list and an empty one count the same: without a domain the logs row is hidden,
    // whatever the content type.
    const bool hasDomains = m_state.domains && !m_state.domains->isEmpty();
    m_collectLogsRow->setVisible(m_state.contentType == ContentType::video && hasDomains);
    {
        const QSignalBlocker blocker(m_collectLogsToggle);
        m_collectLogsToggle->setChecked(m_state.collectLogs);
    }
    // Collapsed to nothing while logs are off.
    m_recordingURLColumn->setVisible(m_state.collectLogs);
    // The picker needs a real choice and a selection. Domains {a, b} with a selected show the
    // picker; {a} alone shows the label with the selected domain; {a, b} with nothing selected
    // shows the label with empty text.
    const bool menu = hasDomains && m_state.domains->size() > 1 && m_state.selectedDomain;
    m_domainPicker->setVisible(menu);
    m_domainLabel->setVisible(!menu);
    if (menu) {
        const QSignalBlocker blocker(m_domainPicker);
        QStringList items;
        for (int i = 0; i < m_domainPicker->count(); ++i)
            items << m_domainPicker->itemText(i);
        // Refilling would empty the picker on each render, so the entries are compared first and
        // replaced only when the domains have changed.
        if (items != *m_state.domains) {
            m_domainPicker->clear();
            m_domainPicker->addItems(*m_state.domains);
        }
        const QString shown = m_state.selectedDomain.value_or(m_state.domains->value(0));
        // indexOf gives -1 for a selection that is not in the list, and the picker then shows no
        // current entry.
        m_domainPicker->setCurrentIndex(m_state.domains->indexOf(shown));
    }
    const QString domainText = m_state.selectedDomain.value_or(QString());
    m_domainLabel->setText(domainText);
    m_domainLabel->setToolTip(domainText);

    // Asked again at each render, so a shortcut changed meanwhile shows up the next time. The
    // service may be unset; that gives empty text, and the label is hidden below.
    m_shortcutLabel->setText(RequestVideoWrapper::services().requestShortcutText
                                 ? RequestVideoWrapper::services().requestShortcutText()
                                 : QString());
    m_shortcutLabel->setVisible(!m_shortcutLabel->text().isEmpty());

    // While a request runs nothing can be used, the back arrow and the
    // create shortcut included.
    m_column->setEnabled(!m_state.isLoading);
    m_blur->setBlurRadius(m_state.isLoading ? 3 : 0);
    // Off while the form is usable: a button's hover fade cannot be drawn
    // inside another effect, and the button would vanish under the pointer.
    m_blur->setEnabled(m_state.isLoading);
    m_spinner->setVisible(m_state.isLoading);
    if (m_state.isLoading) {
        // Centred and raised each time loading is rendered, as the page may have changed size
        // since; resizeEvent keeps it centred while loading goes on.
        placeSpinner();
        m_spinner->raise();
        m_spinner->startAnimation();
    } else {
        m_spinner->stopAnimation();
    }
    renderAlert();
}

// Makes the alert box match showAlert, with at most one box at a time. A box already up is left
// untouched, so a new title or message does not reach it.
void RequestVideoView::renderAlert()
{
    if (!m_state.showAlert) {
        if (m_alert) {
            m_alert->hide();
            m_alert->deleteLater();
        }
        return;
    }
    if (m_alert)
        return;
    auto* alert = new QMessageBox(QMessageBox::Warning, m_state.alertTitle, m_state.alertMessage,
                                  QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("requestAlert"));
    alert->setWindowModality(Qt::WindowModal);
    // The message text itself decides the buttons, so only an alert carrying exactly
    // DomainErrorMessage offers the settings. Its Cancel closes the whole form, while the OK of
    // other alerts only dismisses the box.
    const bool domainAlert = m_state.alertMessage == DomainErrorMessage;
    if (domainAlert) {
        QPushButton* settings = alert->addButton(QStringLiteral("Go to Settings"), QMessageBox::AcceptRole);
        QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        connect(settings, &QPushButton::clicked, this, [this] { openRequestSettings(); });
        connect(cancel, &QPushButton::clicked, this, [this] { closeForm(); });
    } else {
        alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    }
    // Any way out of the alert takes it down.
    connect(alert, &QMessageBox::finished, this, [this, alert] {
        // A box that is no longer the current one must not clear showAlert or m_alert, which may
        // by then belong to a newer alert.
        if (m_alert != alert)
            return;
        m_state.showAlert = false;
        m_alert = nullptr;
        alert->deleteLater();
    });
    m_alert = alert;
    // open returns at once instead of waiting for an answer, so the outcome arrives through the
    // connections above. m_alert is set first so that a render in the meantime does not build a
    // second box.
    alert->open();
}

// Replaces the form with the success view for good; nothing here puts the form page back in the
// stack.
void RequestVideoView::showSuccessView()
{
    // render comes here each time while navigateToNext is set, so the view must be built only
    // once.
    if (m_successView)
        return;
    if (m_alert) {
        m_alert->hide();
        m_alert->deleteLater();
    }
    // render returns before its own spinner code on this path, so the animation has to be stopped
    // here.
    m_spinner->stopAnimation();
    // The success view keeps the two callbacks, and a QPointer turns null when the form is
    // destroyed, so a late call does nothing instead of reaching a dead object.
    QPointer<RequestVideoView> self(this);
    m_successView = new RequestVideoSuccessView(
        m_state.createdLink,
        [self] {
            if (self)
                self->closeForm();
        },
        [self] {
            if (self)
                self->showPreviousRequests();
        },
        ContentTypes::requestWord(m_state.contentType), CopiedFeedbackDuration, this);
    m_successView->setMinimumWidth(FormWidth);
    m_stack->addWidget(m_successView);
    m_stack->setCurrentWidget(m_successView);
    // The sheet takes the success view's size alone.
    m_stack->removeWidget(m_formPage);
    // removeWidget takes the page out of the layout but does not delete it. It stays a child of
    // this view, so it is hidden explicitly, and members such as m_spinner remain valid.
    m_formPage->hide();
    // Sent last, when the stack holds the success view alone, so a listener that measures the view
    // gets the new size.
    Q_EMIT contentReplaced();
}

// Centres the spinner on the page: on a page of 420 by 600 the 32 by 32 spinner goes to (194,
// 284).
void RequestVideoView::placeSpinner()
{
    const QSize size = m_spinner->size();
    m_spinner->move((m_formPage->width() - size.width()) / 2, (m_formPage->height() - size.height()) / 2);
}

// Show events come again whenever the view is hidden and shown, so m_appeared limits the defaults
// to the first one. It is set before the call, so a show event during it cannot start them twice.
void RequestVideoView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_appeared)
        return;
    m_appeared = true;
    applyContentTypeDefaults();
}

bool RequestVideoView::eventFilter(QObject* watched, QEvent* event)
{
    // The hint covers the message field, centred on its height.
    if (watched == m_messageField && event->type() == QEvent::Resize)
        m_messageHint->setGeometry(m_messageField->rect());
    // The event is only observed: passing it on lets the field handle its resize as usual.
    return QWidget::eventFilter(watched, event);
}

void RequestVideoView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSpinner();
}
