/*
 * Shows one drop as a row of the list: its thumbnail or kind icon, name, kind, view count, upload
 * state and buttons. The child views are made once in buildViews and placed by resizeEvent;
 * setupForDrop then fills them from a drop, picks one of four layouts by the drop's state and
 * subscribes to notifications, and prepareForReuse undoes this before the row takes another drop.
 * The drop is held weakly, so later callbacks look it up again and do nothing when it is gone.
 * Pictures come from the shared image cache first; downloads and thumbnail requests wait for the
 * first paint when the window is visible. The layout methods may be called from another thread, as
 * onMainThread moves their work to the widget's own.
 */
#include "dropsui/list/VeskDropCellView.h"

#include "dropsui/client/LocalThumbnailCache.h"
#include "dropsui/list/VeskCellThumbnailImageView.h"
#include "dropsui/list/VeskDropCellActionView.h"
#include "dropsui/list/VeskDropCellViewDelegate.h"
#include "dropsui/list/VeskDropCellViewSelectionDelegate.h"
#include "dropsui/list/VeskDropKindInfo.h"
#include "foundation/ui/controls/TooltipAbove.h"
#include "foundation/ui/controls/VeskHoverButton.h"
#include "foundation/ui/controls/VeskProgressBarView.h"
#include "foundation/ui/controls/VeskTextField.h"
#include "foundation/ui/images/ImageCache.h"
#include "foundation/ui/images/VectorPictures.h"
#include "foundation/ui/style/WidgetAlpha.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "service/ServiceReachability.h"

#include <QFileInfo>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QThread>

#include <exception>

namespace {

// The numbers depend on one another: the thumbnail ends at 10 + 76 = 86, where resizeEvent and
// setupForDrop put the title view, and the progress bar starts 11 further in, at 97, which is
// TextX.
constexpr int ThumbnailX = 10;
constexpr int ThumbnailY = 9;
constexpr int ThumbnailSide = 76;
constexpr int TextX = 97;
constexpr int TypeIconSide = 40;
constexpr int SmallButtonSide = 22;
// Where a line edit without a frame starts its text.
constexpr int NameTextInset = 2;

// The service's thumbnail of the drop, when it is in memory.
QImage serviceThumbnailInMemory(const VSKDropRef& drop)
{
    // The cache key is the address as a string, so this finds a picture only under exactly the
    // same address. No request is made here.
    const QUrl address = drop->thumbnailURL();
    return address.isEmpty() ? QImage() : ImageCache::shared().getImageForKey(address.toString());
}

// While the file uploads the service has no object to make a thumbnail of: it
// is asked once the upload is complete.
bool thumbnailFromService(const VSKDropRef& drop)
{
    return !drop->thumbnailURL().isEmpty() && !drop->uploading();
}

// Takes the bare file name, without folder or extension, and renders it at the side length that
// makeSmallButton fixes for its buttons.
QImage namedImage(const QString& name)
{
    return VectorPictures::pixmap(QStringLiteral(":/drops/list/images/%1.svg").arg(name), SmallButtonSide)
        .toImage();
}

// The name out of editing: the system text colour on the row's background.
void restName(QLineEdit* name)
{
    // The text colour is read from the application's palette at the time of the call, so calling
    // this again picks up a changed system appearance.
    QPalette colours = name->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, QGuiApplication::palette().color(QPalette::WindowText));
    name->setPalette(colours);
}

// A plain view that draws a rounded background in one colour.
class RoundedBackground : public QWidget
{
public:
    explicit RoundedBackground(QWidget* parent) : QWidget(parent)
    {
        // Without this the background, which covers the whole row, would take the pointer's events
        // from the row.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Set from outside, followed by update(). A default QColor is invalid, so nothing is drawn
    // until the row's first paintEvent has chosen a colour.
    QColor colour;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!colour.isValid() || colour.alpha() == 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

} // namespace

// Runs the work at once when already on the widget's thread, so a layout called inside another
// finishes before the outer one goes on. From another thread it is queued and this returns first:
// the caller can't count on the new layout yet.
template <typename F> void VeskDropCellView::onMainThread(F&& work)
{
    if (QThread::currentThread() == thread()) {
        work();
        return;
    }
    // The row may be destroyed between the queueing and the call, so the work, which uses the row,
    // runs only while the guard still points to it.
    QPointer<VeskDropCellView> guard(this);
    QMetaObject::invokeMethod(
        this,
        [guard, work = std::forward<F>(work)]() mutable {
            if (guard)
                work();
        },
        Qt::QueuedConnection);
}

VeskDropCellView::VeskDropCellView(QWidget* parent) : QWidget(parent)
{
    buildViews();
    // One start gives one call of showActionView, RevealDelayMs later, and not a repeating one.
    m_revealTimer.setSingleShot(true);
    m_revealTimer.setInterval(RevealDelayMs);
    connect(&m_revealTimer, &QTimer::timeout, this, &VeskDropCellView::showActionView);
}

VeskDropCellView::~VeskDropCellView()
{
    // The observers capture this row, so a notification posted after its destruction would call
    // into freed memory if they stayed registered.
    unsubscribeFromNotifs();
    m_controllerDelegate = nullptr;
}

// Siblings made later lie over earlier ones, so the order here is also the stacking order: the
// hover background comes first to stay beneath the rest.
void VeskDropCellView::buildViews()
{
    // Qt holds back the resize event of a widget that isn't shown yet, so resizeEvent, which uses
    // the children made below, runs after they exist.
    resize(RowWidth, RowHeight);
    setMouseTracking(true);

    auto* hover = new RoundedBackground(this);
    m_hoverView = hover;
    // The hover background stays in place and is switched by its alpha: 1 in the upload layout, 0
    // in the finished one.
    WidgetAlpha::setAlpha(m_hoverView, 0);

    m_topView = new QWidget(this);
    m_topView->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_compactThumbnailBorderBox = new QWidget(this);
    m_compactThumbnailBorderBox->setGeometry(ThumbnailX, ThumbnailY, ThumbnailSide, ThumbnailSide);
    m_thumbnail = new VeskCellThumbnailImageView(m_compactThumbnailBorderBox);
    m_thumbnail->setGeometry(0, 0, ThumbnailSide, ThumbnailSide);
    // Its tooltip shows above it: under the pointer it would lie over the
    // row's buttons and take a click meant for them.
    TooltipAbove::install(m_thumbnail);
    // Pictures arrive, or turn out to be missing, long after setupForDrop has returned. Both
    // signals decide again whether the kind's icon has to stand in.
    connect(m_thumbnail, &VeskThumbnailImageView::imageChanged, this,
            &VeskDropCellView::updateTypeIconVisibility);
    connect(m_thumbnail, &VeskThumbnailImageView::remoteImageMissing, this,
            &VeskDropCellView::updateTypeIconVisibility);
    m_dropTypeIcon = new QLabel(m_compactThumbnailBorderBox);
    // Centres the icon in the thumbnail box: (76 - 40) / 2 = 18 points from the left and from the
    // top.
    m_dropTypeIcon->setGeometry((ThumbnailSide - TypeIconSide) / 2, (ThumbnailSide - TypeIconSide) / 2,
                                TypeIconSide, TypeIconSide);
    m_dropTypeIcon->setScaledContents(true);
    m_dropTypeIcon->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_name = new VeskTextField(this);
    m_name->setObjectName(QStringLiteral("dropName"));
    m_name->setFrame(false);
    m_name->setIsClickableToBeginEditing(false);
    // At rest the field takes neither typing nor focus nor presses. The editingFinished handler
    // below sets the focus and mouse parts back after an edit.
    m_name->setReadOnly(true);
    m_name->setFocusPolicy(Qt::NoFocus);
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont nameFont = m_name->font();
    nameFont.setPointSizeF(13);
    nameFont.setWeight(QFont::Medium);
    m_name->setFont(nameFont);
    // Out of editing the name lets presses through to the list, and the
    // shown name takes the field's place again.
    connect(m_name, &QLineEdit::editingFinished, this, [this] {
        restName(m_name);
        m_name->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        m_name->setFocusPolicy(Qt::NoFocus);
        // A line edit scrolls to its cursor, so a long name would otherwise stay scrolled to
        // wherever the edit ended.
        m_name->setCursorPosition(0);
        showNameForReading();
    });
    // Keeps the label in step with the field even while the label is hidden. The cursor is moved
    // only without focus, as moving it during typing would disturb the edit.
    connect(m_name, &QLineEdit::textChanged, this, [this] {
        if (!m_name->hasFocus())
            m_name->setCursorPosition(0);
        updateShownName();
    });
    // Out of editing the name is shown cut in its middle when it is too long,
    // so that its end (the time of a capture, say) still tells rows apart;
    // the whole name is its tooltip, shown above the name: under the pointer
    // it would lie over the row's buttons and take a click meant for them.
    m_shownName = new QLabel(this);
    m_shownName->setObjectName(QStringLiteral("shownDropName"));
    TooltipAbove::install(m_shownName);
    m_shownName->setFont(nameFont);
    // A name is free text: with Qt's automatic format, one such as "<b>a</b>" would be drawn as
    // markup instead of as written.
    m_shownName->setTextFormat(Qt::PlainText);
    m_name->hide();
    // Lets eventFilter see the field lose its focus.
    m_name->installEventFilter(this);

    m_dropKindLabel = new QLabel(this);
    m_dropKindLabel->setObjectName(QStringLiteral("dropKind"));
    m_viewCounterLabel = new QLabel(this);
    m_viewCounterLabel->setObjectName(QStringLiteral("viewCounter"));
    for (QLabel* label : {m_dropKindLabel, m_viewCounterLabel}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont font = label->font();
        font.setPointSizeF(11);
        label->setFont(font);
    }

    // Shares its place with the kind label, both at TextX and 40 down, so a layout shows one of
    // the two and hides the other.
    auto* failed = new QLabel(QStringLiteral("Upload failed"), this);
    QPalette failedColours = failed->palette();
    failedColours.setColor(QPalette::WindowText, QColor(0xd0, 0x02, 0x1b));
    failed->setPalette(failedColours);
    failed->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_failedUploadView = failed;
    m_failedUploadView->hide();

    m_containingView = new QWidget(this);
    m_containingView->setAttribute(Qt::WA_TransparentForMouseEvents);
    // As a child of the containing view, the title view disappears with it, and the progress bar
    // inside goes along.
    m_dropTitleView = new QWidget(m_containingView);
    m_progressBar = new VeskProgressBarView(m_dropTitleView);

    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelUpload"));
    m_cancelButton->setFlat(true);
    m_cancelButton->setFocusPolicy(Qt::NoFocus);
    m_cancelButton->setCursor(Qt::PointingHandCursor);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        // One answer per question: a second click while the alert is up does nothing.
        m_cancelButton->setEnabled(false);
        // setupForDrop and layoutForUpload enable the button again.
        cancelUpload(m_cancelButton);
    });

    m_retryButton = new QPushButton(QStringLiteral("Retry"), this);
    m_retryButton->setObjectName(QStringLiteral("retryUpload"));
    m_retryButton->setFocusPolicy(Qt::NoFocus);
    connect(m_retryButton, &QPushButton::clicked, this, [this] { retryFailedUpload(m_retryButton); });

    // The button gets its fixed size here and its position in resizeEvent. Favorite and Add to
    // Collection receive their pictures later, as these depend on the drop.
    auto makeSmallButton = [this](const QString& name, const QString& tooltip) {
        auto* button = new VeskHoverButton;
        button->setObjectName(name);
        button->setFlat(true);
        button->setToolTip(tooltip);
        // A click then leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(SmallButtonSide, SmallButtonSide);
        button->setParent(this);
        return button;
    };
    m_favoriteButton = makeSmallButton(QStringLiteral("favorite"), QStringLiteral("Favorite"));
    m_favoriteButton->setDisableTemplate(true);
    connect(m_favoriteButton, &QPushButton::clicked, this, [this] { favoriteClicked(m_favoriteButton); });
    m_addToCollectionButton =
        makeSmallButton(QStringLiteral("addToCollection"), QStringLiteral("Add to Collection"));
    m_addToCollectionButton->setDisableTemplate(true);
    connect(m_addToCollectionButton, &QPushButton::clicked, this,
            [this] { addToCollectionButtonClicked(m_addToCollectionButton); });
    m_disclosureButton = makeSmallButton(QStringLiteral("disclosure"), QStringLiteral("More"));
    m_disclosureButton->setDisableTemplate(true);
    // This picture is the same for any drop, so it is set once, here.
    m_disclosureButton->setImage(namedImage(QStringLiteral("disclosure")));
    m_disclosureButton->setupView();
    connect(m_disclosureButton, &QPushButton::clicked, this,
            [this] { disclosureButtonClicked(m_disclosureButton); });

    m_dropActionStackView = new QWidget(this);
    m_actionLayout = new QHBoxLayout(m_dropActionStackView);
    m_actionLayout->setContentsMargins(0, 0, 0, 0);
    m_actionLayout->setSpacing(2);
    m_actionLayout->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    setRowWidth(RowWidth);
    // Until a drop comes, the finished layout.
    layoutForDrop();
}

// The height is not open to choice. The children follow in resizeEvent, not here.
void VeskDropCellView::setRowWidth(int width)
{
    resize(width, RowHeight);
}

void VeskDropCellView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    m_hoverView->setGeometry(0, 0, w, RowHeight);
    m_topView->setGeometry(0, 0, w, RowHeight);
    m_containingView->setGeometry(0, 0, w, RowHeight);
    // Keeps 100 points free at the end for the small buttons. At a width of 400 the text gets 400
    // - 97 - 100 = 203 points and ends at 300, before the first button at 312. Below 237 the
    // minimum of 40 takes over.
    const int textWidth = std::max(40, w - TextX - 100);
    m_name->setGeometry(TextX, 10, textWidth, 24);
    // Starts two points further in and is two points narrower, so it ends where the field ends and
    // the text doesn't jump when one replaces the other.
    m_shownName->setGeometry(TextX + NameTextInset, 10, textWidth - NameTextInset, 24);
    // The cut depends on the label's width, so it is made again after the label has its new size.
    updateShownName();
    m_dropKindLabel->setGeometry(TextX, 40, textWidth, 18);
    m_viewCounterLabel->setGeometry(TextX, 60, textWidth, 18);
    m_failedUploadView->setGeometry(TextX, 40, textWidth, 18);
    const bool uploading = drop() && drop()->uploading();
    // While uploading the title view moves up from 28 to 9, which puts the progress bar at 9 + 34
    // = 43 in the row.
    m_dropTitleView->setGeometry(86, uploading ? 9 : 28, 250, 50);
    // The position is relative to the title view. The cap of 230 keeps the bar inside that view's
    // 250 points: 11 + 230 = 241.
    m_progressBar->setGeometry(11, 34, std::min(230, w - 180), 6);
    m_cancelButton->setGeometry(w - 90, 34, 60, 24);
    m_retryButton->setGeometry(w - 96, 8, 64, 24);
    // The three buttons are 22 wide and 26 apart, which leaves gaps of 4 between them and 36 - 22
    // = 14 at the row's end.
    m_favoriteButton->move(w - 88, 36);
    m_addToCollectionButton->move(w - 62, 36);
    m_disclosureButton->move(w - 36, 36);
    // Buttons from 75 points in to 100 points before the end, 50 high, their
    // bottom 7 points below the row's.
    m_dropActionStackView->setGeometry(75, RowHeight + 7 - 50, std::max(0, w - 175), 50);
}

// Cuts the field's text to the label's present width. The field stays the source of the name and
// the label holds a copy for display.
void VeskDropCellView::updateShownName()
{
    const QString whole = m_name->text();
    const QString shown =
        m_shownName->fontMetrics().elidedText(whole, Qt::ElideMiddle, std::max(0, m_shownName->width()));
    // Setting the text makes the label redraw, so it is skipped when the cut comes out the same.
    if (m_shownName->text() != shown)
        m_shownName->setText(shown);
    m_shownName->setToolTip(whole);
    // Screen readers use the accessible name; without it they would get the text with the cut in
    // it.
    m_shownName->setAccessibleName(whole);
}

// Watches the name field's focus. A loss to a popup, such as the field's own context menu, doesn't
// end the edit, as the focus comes back when the popup closes.
bool VeskDropCellView::eventFilter(QObject* watched, QEvent* event)
{
    // Editing ends with the focus, whether or not the name was changed.
    if (watched == m_name && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        // Waits for the event loop so that the focus change is complete, then asks again: if the
        // field has regained the focus by then, it stays on show.
        QPointer<VeskDropCellView> guard(this);
        QTimer::singleShot(0, this, [this, guard] {
            if (guard && !m_name->hasFocus())
                showNameForReading();
        });
    }
    // The event is passed on, so the field still handles its own loss of focus.
    return QWidget::eventFilter(watched, event);
}

// Swaps the label for the field and no more: focus, selection and the read-only flag are not
// touched here.
void VeskDropCellView::showNameForEditing()
{
    m_shownName->hide();
    m_name->show();
}

void VeskDropCellView::showNameForReading()
{
    m_name->hide();
    // Cut the text before the label appears, so an old name isn't seen first.
    updateShownName();
    m_shownName->show();
}

// Gives the text as drawn, possibly with the cut in its middle; the whole name is in the field.
QString VeskDropCellView::shownName() const
{
    return m_shownName->text();
}

void VeskDropCellView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (m_fetchDue) {
        // Cleared before the timer is set, so another paint that comes before it fires doesn't
        // queue a second fetch.
        m_fetchDue = false;
        QPointer<VeskDropCellView> guard(this);
        // Leaves the paint first, then fetches. The row may have been given another drop
        // meanwhile, so the drop captured here is compared with the present one.
        QTimer::singleShot(0, this, [guard, shown = m_drop] {
            const VSKDropRef drop = shown.lock();
            if (guard && drop && guard->drop() == drop)
                guard->fetchForDrop(drop);
        });
    }
    // Redraws follow the appearance.
    auto* hover = static_cast<RoundedBackground*>(m_hoverView);
    const QColor wanted = Zovodazarize::isDarkMode() ? QColor::fromRgbF(0, 0, 0, 0.4f)
                                                     : QColor::fromRgbF(0.83f, 0.83f, 0.83f, 0.3f);
    // update() asks for another paint, so calling it without a change of colour could keep the row
    // repainting without end.
    if (hover->colour != wanted) {
        hover->colour = wanted;
        hover->update();
    }
}

// Climbs the parent chain from the sender, the sender included, to the first row. A null sender,
// or one outside a row, gives null.
VeskDropCellView* VeskDropCellView::cellForSender(QObject* sender)
{
    for (QObject* object = sender; object; object = object->parent())
        if (auto* cell = qobject_cast<VeskDropCellView*>(object))
            return cell;
    return nullptr;
}

// ---- Showing a drop

void VeskDropCellView::setupForDrop(const VSKDropRef& drop)
{
    // With a null drop the rest of the row is left as it stands; clearing it is the work of
    // prepareForReuse.
    m_drop = drop;
    if (!drop)
        return;
    // Drops the last extension and keeps earlier dots: "a.b.png" shows as "a.b".
    m_name->setText(QFileInfo(drop->name()).completeBaseName());
    if (drop->name().isEmpty())
        m_name->setText(QString());
    m_name->setCursorPosition(0);
    m_collectionImageName = drop->collections().isEmpty() ? QStringLiteral("collection_empty")
                                                          : QStringLiteral("collection_selected");
    m_addToCollectionButton->setImage(namedImage(m_collectionImageName));
    m_addToCollectionButton->setupView();

    // A failure here costs the row its icon or kind text but not the rest: it is logged and the
    // setup goes on.
    try {
        applyTypeIcon(drop);
        updateDropTitle();
    } catch (const std::exception& error) {
        Log::error(QStringLiteral("[drop view] Failed to fetch image icon or kind: %1")
                       .arg(QString::fromUtf8(error.what())));
    }

    // The plural is left off for exactly one: "0 views", "1 view", "2 views".
    const quint64 views = drop->numberOfViews();
    m_viewCounterLabel->setText(
        QStringLiteral("%1 view%2").arg(views).arg(views == 1 ? QString() : QStringLiteral("s")));

    // On a list that is shown, caching the file and asking for its thumbnail
    // wait for the row's next paint: the rows are painted first, with the
    // pictures already in memory, and the placeholder stands in meanwhile, as
    // it does while any thumbnail loads.
    m_fetchDue = window()->isVisible();
    // A hidden window gets no paint to start the fetch, so there it happens at once. This has to
    // come before the layout is chosen: showThumbnail can end in commonLayoutResets, which hides
    // the views that layoutForFailed shows.
    showThumbnail(drop, !m_fetchDue);
    if (!m_fetchDue)
        fetchForDrop(drop);

    // The order of the tests decides: a failed upload that is being sent again counts as
    // uploading, and a drop that is both streaming and uploading gets the recording layout.
    if (drop->isFailedUpload() && !drop->uploading()) {
        layoutForFailed();
        prepareActionView();
        // Its buttons come up while the pointer is on it, as on any row: they
        // would take the place of "Upload failed" on a row no one points at.
        if (underMouse())
            showActionView();
    } else if (drop->streaming() || drop->canceled()) {
        layoutForRecording();
    } else if (drop->uploading()) {
        layoutForUpload();
        m_progressBar->setProgress(float(drop->uploadProgress().value_or(0)));
        hideActionView();
        m_dropKindLabel->setText(CompletingUploadText);
    } else {
        layoutForDrop();
        prepareActionView();
    }

    subscribeToNotifsForDrop(drop);

    // Set after the layouts because those for failed uploads and recordings leave this alpha as
    // the earlier drop had it.
    WidgetAlpha::setAlpha(m_hoverView, drop->uploading() ? 1 : 0);
    // The same placement as in resizeEvent, repeated because a new drop can change the upload
    // state without a change of size.
    m_dropTitleView->setGeometry(86, drop->uploading() ? 9 : 28, 250, 50);
    // A playlist file counts as in progress until it is cached. The name is tested first, so
    // isCached is asked only for those files.
    m_thumbnail->setIsInProgress(drop->uploading() ||
                                 (drop->name().endsWith(QLatin1String("m3u8")) && !drop->isCached()));
    m_cancelButton->setEnabled(true);
}

namespace {
// The kind's icon at the row's size, made once per extension.
QPixmap kindIcon(const QString& fileName)
{
    // The key is the extension in lower case, so "A.PNG" and "b.png" share an icon, and names
    // without an extension share the one under the empty key. There is no lock: call it on the
    // main thread only.
    static QHash<QString, QPixmap> made;
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    auto found = made.constFind(suffix);
    if (found == made.cend()) {
        // Kinds without an icon of their own get the general file picture, and that is kept under
        // the extension as well. The label scales the 128 pixels down to its own size.
        const QIcon icon = VeskDropKindInfo::iconForFileName(fileName);
        found = made.insert(
            suffix, !icon.isNull()
                        ? icon.pixmap(128, 128)
                        : VectorPictures::pixmap(QStringLiteral(":/drops/list/images/ico_file.svg"), 128));
    }
    return *found;
}
} // namespace

void VeskDropCellView::applyTypeIcon(const VSKDropRef& drop)
{
    // A locked drop shows no kind icon, and clearing the pixmap keeps the one of an earlier drop
    // from coming back.
    if (drop->isLocked()) {
        m_dropTypeIcon->clear();
        m_dropTypeIcon->hide();
        return;
    }
    m_dropTypeIcon->setPixmap(kindIcon(drop->name()));
    updateTypeIconVisibility();
}

void VeskDropCellView::updateTypeIconVisibility()
{
    const VSKDropRef drop = this->drop();
    // The lock is tested here as well, since the thumbnail's signals come here without passing
    // applyTypeIcon.
    if (!drop || drop->isLocked()) {
        m_dropTypeIcon->hide();
        return;
    }
    // An image or a video shows its picture; without one (none yet, or the
    // service gave none) the kind's icon stands in. Other kinds show their
    // icon, except while uploading over the file's own picture.
    const bool pictured = !m_thumbnail->currentImage().isNull();
    const bool pictureKind = drop->isVideo() || drop->isImage();
    // For example, a finished PDF shows its icon even with a picture, the same PDF hides it while
    // uploading with a picture, and a PNG shows it only until its picture is there.
    const bool show = !pictured || (!pictureKind && !drop->uploading());
    m_dropTypeIcon->setVisible(show);
}

void VeskDropCellView::updateDropTitle()
{
    const VSKDropRef drop = this->drop();
    if (!drop)
        return;
    const QString kind = formattedStringfromKind(VeskDropKindInfo::kindForFileName(drop->name()));
    // Whether the file is here is asked of the disk: only for a video.
    const bool cachedVideo = drop->isVideo() && drop->isCached();
    // With a known duration of 65 seconds an MP4 reads "Recording | 01m 05s". Otherwise the kind
    // stands alone, and the duration is asked for if the file is here.
    if (cachedVideo && drop->videoDuration() > 0) {
        m_dropKindLabel->setText(
            QStringLiteral("%1 | %2").arg(kind, timeFormatted(qint32(drop->videoDuration()))));
    } else {
        m_dropKindLabel->setText(kind);
        if (cachedVideo)
            drop->updateVideoDuration();
    }
}

// Compares the exact wording that kindForFileName returns; a kind worded differently passes
// through unchanged. A stream is a "Recording" whatever its kind says.
QString VeskDropCellView::formattedStringfromKind(const QString& kind) const
{
    const VSKDropRef drop = this->drop();
    if (kind == QLatin1String("MPEG-4 movie") || (drop && drop->isHLSStream()))
        return QStringLiteral("Recording");
    if (kind == QLatin1String("JPEG image") || kind == QLatin1String("PNG image"))
        return QStringLiteral("Screenshot");
    return kind;
}

// The total picks the form: 3725 gives "01 h 02m 05s", 65 gives "01m 05s" and 7 gives "07s".
// Exactly 3600 already takes the long form, "01 h 00m 00s".
QString VeskDropCellView::timeFormatted(qint32 seconds)
{
    const int hours = seconds / 3600;
    const int minutes = (seconds / 60) % 60;
    const int rest = seconds % 60;
    const auto two = [](int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    if (seconds >= 3600)
        return QStringLiteral("%1 h %2m %3s").arg(two(hours), two(minutes), two(rest));
    if (minutes > 0)
        return QStringLiteral("%1m %2s").arg(two(minutes), two(rest));
    return QStringLiteral("%1s").arg(two(rest));
}

void VeskDropCellView::reloadThumbnail(const VSKDropRef& drop)
{
    if (!drop)
        return;
    // True means the service's picture was in memory and is now shown, so no frame of the video is
    // needed.
    if (!showThumbnail(drop, true))
        fetchLocalThumbnail(drop);
}

bool VeskDropCellView::showThumbnail(const VSKDropRef& drop, bool request)
{
    // The service's picture wins over the file's own. With request false nothing is asked of the
    // service: the address is left as it is, and fetchForDrop asks later if it is still empty.
    const QImage remote = serviceThumbnailInMemory(drop);
    if (!remote.isNull()) {
        m_thumbnail->setImage(remote);
        updateTypeIconVisibility();
        return true;
    }
    // Until the service is asked, the file's own picture shows.
    const QImage preview = ImageCache::shared().getImageForKey(drop->folderId());
    const bool fromService = thumbnailFromService(drop);
    if (!fromService)
        m_thumbnail->forgetImageURL();
    else if (request)
        m_thumbnail->setImageWithURL(drop->thumbnailURL(), drop->folderId());
    // The drop's own picture shows until the service's comes; without one, a
    // picture the same address brought before stays.
    if (!preview.isNull() || !fromService)
        m_thumbnail->setImage(preview);
    updateTypeIconVisibility();
    commonLayoutResets();
    return false;
}

// The disk is asked last, after the cheaper tests. The frame comes back through
// LocalThumbnailCache's ready notification, which leads to reloadThumbnail.
void VeskDropCellView::fetchLocalThumbnail(const VSKDropRef& drop)
{
    // A video held on this machine gives its first frame.
    if (drop->isVideo() && !drop->uploading() &&
        ImageCache::shared().getImageForKey(drop->folderId()).isNull() && drop->isCached())
        LocalThumbnailCache::cacheThumbnail(
            drop->localURL().isEmpty() ? drop->prepareCacheURL() : drop->localURL(), drop);
}

// Needs a drop that isn't null; both callers have checked it. The download comes before the early
// return, because a thumbnail in memory says nothing about whether the file itself is cached.
void VeskDropCellView::fetchForDrop(const VSKDropRef& drop)
{
    if (!drop->uploading() && !drop->isCached())
        drop->downloadToCache();
    if (!serviceThumbnailInMemory(drop).isNull())
        return;
    // An address already set means showThumbnail has made the request, so it isn't made twice.
    if (thumbnailFromService(drop) && m_thumbnail->currentImageURL().isEmpty())
        m_thumbnail->setImageWithURL(drop->thumbnailURL(), drop->folderId());
    fetchLocalThumbnail(drop);
}

void VeskDropCellView::setFavoriteImage(bool favorite)
{
    m_favoriteImageName = favorite ? QStringLiteral("star_filled") : QStringLiteral("star_empty");
    m_favoriteButton->setImage(namedImage(m_favoriteImageName));
    m_favoriteButton->setupView();
}

// Changes the row's look only, not the drop; the notification of a coming retry leads here.
void VeskDropCellView::resetFailedUploadStatus()
{
    layoutForUpload();
}

// ---- Layouts

void VeskDropCellView::layoutForDrop()
{
    // The base layout, which layoutForUpload builds on. It also runs from the constructor, before
    // there is a drop, so the favorite picture is set only when there is one.
    onMainThread([this] {
        m_containingView->show();
        m_topView->show();
        m_dropTitleView->hide();
        m_progressBar->hide();
        m_cancelButton->hide();
        m_favoriteButton->show();
        m_addToCollectionButton->show();
        m_disclosureButton->show();
        m_thumbnail->show();
        m_compactThumbnailBorderBox->show();
        m_dropKindLabel->show();
        m_viewCounterLabel->show();
        m_failedUploadView->hide();
        m_retryButton->hide();
        WidgetAlpha::setAlpha(m_hoverView, 0);
        if (const VSKDropRef drop = this->drop())
            setFavoriteImage(drop->isFavorite());
        commonLayoutResets();
        emit layoutChanged();
    });
}

void VeskDropCellView::layoutForUpload()
{
    onMainThread([this] {
        // Starts from the finished layout and then changes what differs. Already on the widget's
        // thread here, it runs at once, and layoutChanged is emitted twice in all.
        layoutForDrop();
        m_dropTitleView->show();
        WidgetAlpha::setAlphaDroppingEffectWhenOpaque(m_dropTitleView, 1);
        m_progressBar->show();
        // Zero stays when the drop is gone or reports no progress yet.
        m_progressBar->setProgress(0);
        if (const VSKDropRef drop = this->drop())
            m_progressBar->setProgress(float(drop->uploadProgress().value_or(0)));
        m_cancelButton->show();
        m_cancelButton->setEnabled(true);
        m_favoriteButton->hide();
        m_addToCollectionButton->hide();
        m_dropKindLabel->hide();
        m_viewCounterLabel->hide();
        // Until the drop has a slug, the view counter's label is borrowed for a status text.
        // setupForDrop writes the count back on its next call.
        if (const VSKDropRef drop = this->drop(); drop && drop->slug().isEmpty()) {
            m_viewCounterLabel->setText(ServiceReachability::shared().isWaiting() ? WaitingForServiceText
                                                                                  : PreparingUploadText);
            m_viewCounterLabel->show();
        }
        updateTypeIconVisibility();
        m_failedUploadView->hide();
        m_retryButton->hide();
        WidgetAlpha::setAlpha(m_hoverView, 1);
        commonLayoutResets();
        emit layoutChanged();
    });
}

void VeskDropCellView::layoutForFailed()
{
    onMainThread([this] {
        // Has to come first: it hides the "Upload failed" label and the retry button that are
        // shown further down.
        commonLayoutResets();
        m_dropTitleView->hide();
        m_progressBar->hide();
        m_cancelButton->hide();
        m_favoriteButton->hide();
        m_addToCollectionButton->hide();
        m_disclosureButton->show();
        m_dropKindLabel->hide();
        m_viewCounterLabel->hide();
        m_failedUploadView->show();
        m_retryButton->show();
        // Called again after the button is shown, as the call inside commonLayoutResets returned
        // early on a hidden button.
        updateRetryButtonAppearance();
        if (const VSKDropRef drop = this->drop())
            setFavoriteImage(drop->isFavorite());
        // A pointer already resting on the row sends no new enter event, so its position is asked
        // for once more after the usual delay.
        QTimer::singleShot(RevealDelayMs, this, [this] {
            if (underMouse())
                showActionView();
        });
        emit layoutChanged();
    });
}

void VeskDropCellView::layoutForRecording()
{
    // Hides the title view and progress bar and leaves the other views as the layout before had
    // them.
    onMainThread([this] {
        m_containingView->hide();
        m_dropTitleView->hide();
        emit layoutChanged();
    });
}

void VeskDropCellView::commonLayoutResets()
{
    m_failedUploadView->hide();
    m_retryButton->hide();
    // The system text colour on no background of its own (the field draws
    // its editing colours only while renaming).
    if (!isDropNameEditing())
        restName(m_name);
    updateRetryButtonAppearance();
}

void VeskDropCellView::updateRetryButtonAppearance()
{
    // Only a row with a failed upload shows the button: the others parse no
    // style sheet for it.
    if (m_retryButton->isHidden())
        return;
    // Both values are literals from this line, so the exact comparison below is reliable although
    // they are floating point.
    const qreal alpha = Zovodazarize::isDarkMode() ? 0.5 : 0.15;
    // A style sheet set again polishes the button again, each time a row is
    // set up: only a change of appearance sets it.
    if (alpha == m_retryButtonAlpha)
        return;
    m_retryButtonAlpha = alpha;
    m_retryButton->setStyleSheet(
        QStringLiteral("border-radius: 8px; color: white; padding: 2px 10px; background: rgba(0, 0, 0, %1);")
            .arg(alpha));
}

// ---- Observations

void VeskDropCellView::subscribeToNotifsForDrop(const VSKDropRef& drop)
{
    // Removes the earlier observers first, so setting up the same row again doesn't make a
    // notification arrive twice. A null drop leaves the row unsubscribed.
    unsubscribeFromNotifs();
    if (!drop)
        return;
    NotificationCenter& centre = NotificationCenter::defaultCenter();
    const auto dropOf = [](const Notification& notification) {
        // An object of another type comes out as a null reference, which the handlers test for.
        return notification.object.value<VSKDropRef>();
    };
    // These notifications concern any drop, so the handlers compare with the row's own, looked up
    // when the notification arrives and not when subscribing.
    centre.addObserver(
        CachingStartedNotification,
        [this, dropOf](const Notification& n) { configureViewsWhenDropIsCachingForAnnotate(dropOf(n)); },
        this);
    // An error ends the loading state just as a success does.
    for (const QString& name : {CachingFinishedNotification, CachingFinishedWithErrorNotification})
        centre.addObserver(
            name,
            [this, dropOf](const Notification& n) {
                configureViewsWhenDropIsFinishedCachingForAnnotate(dropOf(n));
            },
            this);
    centre.addObserver(
        LocalThumbnailCache::ReadyNotification,
        [this](const Notification& n) {
            const VSKDropRef mine = this->drop();
            if (mine && n.object.toString() == mine->folderId())
                reloadThumbnail(mine);
        },
        this);
    centre.addObserver(
        WillRetryFailedUploadNotification,
        [this, dropOf](const Notification& n) {
            const VSKDropRef other = dropOf(n);
            const VSKDropRef mine = this->drop();
            if (other && mine && other->slug() == mine->slug())
                resetFailedUploadStatus();
        },
        this);
}

void VeskDropCellView::unsubscribeFromNotifs()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void VeskDropCellView::configureViewsWhenDropIsCachingForAnnotate(const VSKDropRef& other)
{
    // Compares folder ids, not pointers, so another object for the same drop matches too.
    const VSKDropRef mine = drop();
    if (!other || !mine || other->folderId() != mine->folderId())
        return;
    // The state is kept in the flag as well, since the action view may not exist at this moment.
    m_annotateLoadingHidden = false;
    if (m_annotateActionView)
        m_annotateActionView->setLoadingIndicatorHidden(false);
}

void VeskDropCellView::configureViewsWhenDropIsFinishedCachingForAnnotate(const VSKDropRef& other)
{
    const VSKDropRef mine = drop();
    if (!other || !mine || other->folderId() != mine->folderId())
        return;
    // The drop's own state is brought up to date first, because updateDropTitle below reads from
    // it.
    mine->setUploading(false);
    mine->setDownloading(false);
    mine->updateVideoDuration();
    m_annotateLoadingHidden = true;
    if (m_annotateActionView)
        m_annotateActionView->setLoadingIndicatorHidden(true);
    prepareActionView();
    updateDropTitle();
}

void VeskDropCellView::prepareForReuse()
{
    resetRevealState();
    unsubscribeFromNotifs();
    // Let go before the name loses its focus: that can end an edit, and what runs on
    // editingFinished then finds no drop here.
    m_drop.reset();
    // Cancels a fetch still waiting for a paint; one already queued finds that its drop is no
    // longer the row's.
    m_fetchDue = false;
    m_shouldStopAnimation = true;
    clearActionViews();
    m_thumbnail->hideImage();
    m_thumbnail->forgetImageURL();
    m_dropTypeIcon->clear();
    m_name->clearFocus();
    // Done at once, without waiting for the delayed check in eventFilter, so the next drop doesn't
    // start with the field on show.
    showNameForReading();
    m_actionViewLockedAsShown = false;
}

// Tells the alpha, not whether the view is shown: layoutForDrop hides the view without changing
// its alpha.
qreal VeskDropCellView::titleViewOpacity() const
{
    return WidgetAlpha::alpha(m_dropTitleView);
}

qreal VeskDropCellView::hoverViewOpacity() const
{
    return WidgetAlpha::alpha(m_hoverView);
}
