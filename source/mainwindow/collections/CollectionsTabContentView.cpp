/*
 * Shows the collections as a table of expandable rows above a bottom bar, acting as the table's
 * data source and as the delegate of its rows. The list is a copy of the one CollectionsController
 * holds, renewed by the first fetch and by the controller's update notification. After each
 * renewal the table is reloaded and asks back for row count, views and heights. The expanded row
 * is held in m_indexSelected alone: a selection change sets it, and the next reload derives both
 * the row's content and its height from it.
 */
#include "mainwindow/collections/CollectionsTabContentView.h"

#include "dropsui/client/CollectionsController.h"
#include "dropsui/collections/CollectionsLoadingView.h"
#include "dropsui/collections/EmptyStateLabel.h"
#include "dropsui/list/VeskDropsController.h"
#include "foundation/ui/images/ImageOperations.h"
#include "foundation/ui/style/AttributedText.h"
#include "mainwindow/collections/CollectionTableViewCell.h"
#include "platform/Dispatch.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

namespace {
// The inline image of the hint and empty-collection texts, in the label's
// text colour; none when the image is missing.
std::optional<QImage> tintedCollectionImage(const QColor& colour)
{
    const QImage image(QStringLiteral(":/collections/collection_empty.svg"));
    if (image.isNull())
        return std::nullopt;
    return ImageOperations::imageWithTint(image, colour);
}
} // namespace

// One set of hooks for all instances, made on first use and kept until the program ends.
CollectionsTabContentView::Hooks& CollectionsTabContentView::hooks()
{
    static Hooks hooks;
    return hooks;
}

CollectionsTabContentView::CollectionsTabContentView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CollectionsTabContentView"));
    m_collections = CollectionsController::shared().collections();
    // Made without a parent and before setupViews, because scrollView() hands it to the scroll
    // area, which then owns it.
    m_tableView = new TableViewPadded();
    m_tableView->setObjectName(QStringLiteral("collection"));
    setupViews();
    // The observer holds the view weakly and moves to the main thread, so a notification still in
    // flight when the tab is destroyed does nothing.
    m_updateToken = NotificationCenter::defaultCenter().addObserver(
        CollectionsController::DidUpdateCollectionsNotification,
        [self = QPointer<CollectionsTabContentView>(this)](const Notification&) {
            Dispatch::onMainThread([self] {
                if (self)
                    self->didUpdateCollections();
            });
        },
        this);
    // The table has to know its data source before the reload below, which asks it for the rows.
    m_tableView->setDataSource(this);
    // Read a second time now that the observer is registered, so a change made since the first
    // copy is part of the first reload.
    m_collections = CollectionsController::shared().collections();
    reloadCollectionsTable();
    fetchCollections();
    // Drops on the collections list are refused: the table takes none.
    m_tableView->setAcceptDrops(false);
}

// The table is destroyed only after this body, together with the child widgets. Clearing its data
// source keeps it from calling back into a view that is already partly gone.
CollectionsTabContentView::~CollectionsTabContentView()
{
    NotificationCenter::defaultCenter().removeObserver(m_updateToken);
    if (m_scrollAnimation)
        m_scrollAnimation->stop();
    m_tableView->setDataSource(nullptr);
}

// ---- Parts ----------------------------------------------------------------------

QScrollArea* CollectionsTabContentView::scrollView()
{
    if (!m_scrollView) {
        m_scrollView = new QScrollArea(this);
        m_scrollView->setObjectName(QStringLiteral("collectionsScrollView"));
        m_scrollView->setWidget(m_tableView);
        // The table keeps its own size inside the scroll area: its height follows its rows, and
        // eventFilter matches its width to the viewport, which is why the viewport is watched
        // below.
        m_scrollView->setWidgetResizable(false);
        m_scrollView->setFrameShape(QFrame::NoFrame);
        m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_scrollView->setAutoFillBackground(false);
        m_scrollView->viewport()->setAutoFillBackground(false);
        m_scrollView->viewport()->installEventFilter(this);
        // Each scroll step tiles the table again, so that its rows follow the visible part.
        connect(m_scrollView->verticalScrollBar(), &QScrollBar::valueChanged, m_tableView,
                [this] { m_tableView->tile(); });
    }
    return m_scrollView;
}

QLabel* CollectionsTabContentView::collectionCountLabel()
{
    if (!m_collectionCountLabel) {
        m_collectionCountLabel = new QLabel(this);
        m_collectionCountLabel->setObjectName(QStringLiteral("collectionCountLabel"));
        m_collectionCountLabel->setAccessibleName(QStringLiteral("collectionCountLabel"));
        m_collectionCountLabel->setTextInteractionFlags(Qt::NoTextInteraction);
        m_collectionCountLabel->setAutoFillBackground(false);
    }
    return m_collectionCountLabel;
}

QWidget* CollectionsTabContentView::backgroundView()
{
    if (!m_backgroundView) {
        m_backgroundView = new QWidget(this);
        m_backgroundView->setObjectName(QStringLiteral("collectionsBottomBar"));
        m_backgroundView->setAutoFillBackground(true);
        m_backgroundView->setBackgroundRole(QPalette::Window);
    }
    return m_backgroundView;
}

QPushButton* CollectionsTabContentView::addCollectionButton()
{
    if (!m_addCollectionButton) {
        m_addCollectionButton = new QPushButton(QStringLiteral("Create new collection"), this);
        m_addCollectionButton->setObjectName(QStringLiteral("createNewCollection"));
        m_addCollectionButton->setAccessibleName(QStringLiteral("createNewCollection"));
        QFont font = m_addCollectionButton->font();
        font.setPointSizeF(12);
        m_addCollectionButton->setFont(font);
        // The style sheet needs the colour as text: the three fractions become 42, 70 and 98 of
        // 255, so %1 is replaced with #2a4662.
        const QColor bezel = QColor::fromRgbF(0.165f, 0.275f, 0.384f, 1.0f);
        m_addCollectionButton->setStyleSheet(
            QStringLiteral(
                "QPushButton { color: white; background-color: %1; border: none; border-radius: 6px; }")
                .arg(bezel.name()));
        m_addCollectionButton->setDefault(true); // Return presses it
        connect(m_addCollectionButton, &QPushButton::clicked, this,
                &CollectionsTabContentView::showAddNewCollectionView);
    }
    return m_addCollectionButton;
}

CollectionsLoadingView* CollectionsTabContentView::loadingView()
{
    if (!m_loadingView)
        m_loadingView = new CollectionsLoadingView(this);
    return m_loadingView;
}

QWidget* CollectionsTabContentView::noUserCollectionsCell()
{
    if (!m_noUserCollectionsCell) {
        // One view for every request of the hint row; the table keeps it.
        m_noUserCollectionsCell = new QWidget(this);
        m_noUserCollectionsCell->hide();
        m_noUserCollectionsCell->setObjectName(QStringLiteral("noUserCollectionsCell"));
        m_noUserCollectionsCell->setProperty(TableViewPadded::KeptViewProperty, true);
        QLabel* const label = makeEmptyStateLabel();
        label->setObjectName(QStringLiteral("noUserCollectionsLabel"));
        label->setParent(m_noUserCollectionsCell);
        label->setWordWrap(true);
        // The image is tinted with the label's text colour as it is now. The text is built once,
        // so a later palette change does not recolour the image.
        const QColor colour = label->palette().color(QPalette::WindowText);
        AttributedText text = AttributedText::stringWithAttachmentFromPart1(
            QStringLiteral("Create new collection. Click "), tintedCollectionImage(colour),
            QStringLiteral(" next to your file to add it to new collection."), label->font());
        text.setFont(label->font());
        label->setTextFormat(Qt::RichText);
        label->setText(text.toHtml());
        // The label has no layout; eventFilter places it whenever this view is resized.
        m_noUserCollectionsCell->installEventFilter(this);
    }
    return m_noUserCollectionsCell;
}

// A controller set before the first use is the one veskDropsController() returns; otherwise that
// method makes its own. Ownership is not taken here.
void CollectionsTabContentView::setVeskDropsController(VeskDropsController* controller)
{
    m_veskDropsController = controller;
}

// The accessors are called for their side effect of creating the parts. Geometry is left to
// resizeEvent.
void CollectionsTabContentView::setupViews()
{
    scrollView();
    backgroundView();
    addCollectionButton();
    collectionCountLabel();
    loadingView();
    // The bar sits below the scroll view; the button and label above the bar.
    backgroundView()->lower();
    addCollectionButton()->raise();
    collectionCountLabel()->raise();
}

// Places all parts by hand, measured from the bottom and right edges. The row heights depend on
// this view's height, so the table is told about the change last.
void CollectionsTabContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    backgroundView()->setGeometry(0, h - BottomBarHeight, w, BottomBarHeight);
    // Keeps 16 points free on the right and 13 below: in a tab of 600 by 500 the button spans x
    // 414 to 584 and y 467 to 487. The count label shares that line, 15 points from the left.
    addCollectionButton()->setGeometry(w - 16 - 170, h - 13 - 20, 170, 20);
    collectionCountLabel()->setGeometry(15, h - 13 - 20, 170, 20);
    // Starts one point below the top edge. The lower bound of 0 prevents a negative height when
    // the tab is shorter than the bottom bar.
    scrollView()->setGeometry(0, 1, w, std::max(0, h - BottomBarHeight - 1));
    loadingView()->setGeometry(0, 0, w, std::max(0, h - BottomBarHeight));
    // Expanded and hint rows follow the tab's height.
    m_tableView->noteHeightOfRowsChanged();
}

// Reacts to resizes of the viewport and of the hint row, then passes the event on, so the watched
// widgets still handle it themselves.
bool CollectionsTabContentView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        if (m_scrollView && watched == m_scrollView->viewport()) {
            // Only the width follows the viewport, for instance when the scroll bar appears; the
            // height stays the table's own.
            m_tableView->resize(m_scrollView->viewport()->width(), m_tableView->height());
            m_tableView->tile();
        } else if (watched == m_noUserCollectionsCell) {
            // Centred, 50 points narrower than the row.
            if (auto* label = m_noUserCollectionsCell->findChild<QLabel*>()) {
                const QSize size = m_noUserCollectionsCell->size();
                // In a row of 600 by 300 the label is 550 wide and starts at x 25. If its text
                // needs 32 points at that width, it is 36 high and starts at y 132. The height
                // never exceeds that of the row.
                const int width = std::max(0, size.width() - 50);
                const int height = std::min(size.height(), label->heightForWidth(width) + 4);
                label->setGeometry((size.width() - width) / 2, (size.height() - height) / 2, width, height);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Loading --------------------------------------------------------------------

void CollectionsTabContentView::fetchCollections()
{
    if (m_collections.isEmpty()) {
        scrollView()->hide();
        loadingView()->showLoading(); // the spinner, without the no-results text
    }
    const QPointer<CollectionsTabContentView> self(this);
    CollectionsController::shared().fetchCollectionsWithCompletion([self] {
        if (!self)
            return;
        self->m_collections = CollectionsController::shared().collections();
        Dispatch::onMainThread([self] {
            if (self)
                self->updateCollectionCount();
        });
        Dispatch::asyncMain([self] {
            if (!self)
                return;
            // These calls only prepare both views: the loading view is switched to its no-results
            // text while hidden. The reload then decides from the list which of the two is shown.
            self->scrollView()->show();
            // No spinner from here on: an empty list shows the no-results text.
            self->loadingView()->showEmpty();
            self->loadingView()->hide();
            self->reloadCollectionsTable();
        });
    });
}

// Exactly one of the scroll view and the loading view is shown afterwards. The test uses isHidden,
// which also holds before the tab itself is on screen, as in the constructor, where isVisible
// would be false for both.
void CollectionsTabContentView::reloadCollectionsTable()
{
    m_tableView->reloadData();
    scrollView()->setHidden(m_collections.isEmpty());
    loadingView()->setHidden(!scrollView()->isHidden());
}

void CollectionsTabContentView::updateCollectionCount()
{
    // Counts collections, not rows, so the hint row is left out.
    collectionCountLabel()->setText(CountFormat.arg(m_collections.size()));
}

// Reloads with the new list but keeps the scroll position. The offset is read before the reload,
// which may move the bar, and is written back after it; a list that has become shorter limits it
// to the new maximum.
void CollectionsTabContentView::didUpdateCollections()
{
    m_collections = CollectionsController::shared().collections();
    Dispatch::onMainThread([self = QPointer<CollectionsTabContentView>(this)] {
        if (self)
            self->updateCollectionCount();
    });
    QScrollBar* const bar = scrollView()->verticalScrollBar();
    const int visibleTop = bar->value();
    if (m_scrollAnimation)
        m_scrollAnimation->stop();
    reloadCollectionsTable();
    bar->setValue(visibleTop);
    // Needed even when the offset is unchanged, because the bar then sends no valueChanged and the
    // table would not be tiled through that route.
    m_tableView->tile();
}

// Does nothing unless the hook is set; the button is passed along with the call.
void CollectionsTabContentView::showAddNewCollectionView()
{
    if (hooks().showCollectionPopover)
        hooks().showCollectionPopover(nullptr, addCollectionButton());
}

// ---- Rows -----------------------------------------------------------------------

bool CollectionsTabContentView::hasHintRow() const
{
    return m_collections.size() == 1 && m_collections.first() && m_collections.first()->onboarding();
}

int CollectionsTabContentView::numberOfRowsInTableView() const
{
    // An empty list gives 0 rows, a lone onboarding collection 2, a lone collection of the user's
    // own 1, and two collections 2.
    return int(m_collections.size()) + (hasHintRow() ? 1 : 0);
}

// Collection rows are new on each request and learn from m_indexSelected whether they are
// expanded. The one row past the end of the list is the hint, whose single view is handed out
// again each time.
QWidget* CollectionsTabContentView::tableViewViewForRow(int row)
{
    if (row < m_collections.size()) {
        auto* cell = new CollectionTableViewCell(m_collections.at(row), row == m_indexSelected);
        cell->setDelegate(this);
        cell->setupDropsTableMenu();
        return cell;
    }
    return noUserCollectionsCell();
}

// A collapsed row has the fixed height. An expanded one with at least two drops takes the tab's
// height less an inset, while one with no drop or a single drop gets the smaller fixed size. The
// number of drops comes from the collection's record, not from the pages its row has loaded.
int CollectionsTabContentView::tableViewHeightOfRow(int row) const
{
    if (row < m_collections.size()) {
        if (row != m_indexSelected)
            return RowHeight;
        const VSKDropRef& collection = m_collections.at(row);
        if (collection && collection->dropsInCollection().size() > 1)
            return height() - ExpandedInset;
        return ExpandedSingleHeight;
    }
    // The hint follows exactly one collection row, so it fills what that row, at its collapsed
    // height, and the bottom bar leave. A tab too low for both falls back to the table's height.
    const int rest = height() - RowHeight - BottomBarHeight;
    return rest < 0 ? m_tableView->height() : rest;
}

bool CollectionsTabContentView::tableViewShouldSelectRow(int row) const
{
    // Keeps the hint row, whose index equals the size of the list, from being selected.
    return row >= 0 && row < m_collections.size();
}

// Works as a toggle with at most one row expanded. With row 2 expanded, selecting row 2 again
// collapses it; selecting row 4 instead collapses row 2 and expands row 4 in a single reload.
void CollectionsTabContentView::tableViewSelectionDidChange()
{
    const int selected = m_tableView->selectedRow();
    if (m_indexSelected == selected) {
        m_indexSelected = -1;
        reloadCollectionsTable();
        scrollView()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        return;
    }
    // A cleared selection leaves the expanded row as it is.
    if (selected < 0 || selected >= m_collections.size())
        return;
    m_indexSelected = selected;
    veskDropsController()->collectionDetailClicked(m_collections.at(selected));
    reloadCollectionsTable();
    // Must be read after the reload: collapsing a row above moves this one up, so the earlier
    // position would be the wrong scroll target.
    const QRect rowRect = m_tableView->rectOfRow(selected);
    QScrollBar* const bar = scrollView()->verticalScrollBar();
    if (m_scrollAnimation)
        m_scrollAnimation->stop();
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(ScrollAnimationMs);
    animation->setStartValue(bar->value());
    // Brings the top of the expanded row to the top of the view; near the end of the list the bar
    // stops at its maximum.
    animation->setEndValue(rowRect.y());
    connect(animation, &QVariantAnimation::valueChanged, bar,
            [bar](const QVariant& value) { bar->setValue(value.toInt()); });
    m_scrollAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    // The outer bar stays hidden while a row is expanded, since the drops inside scroll on their
    // own; collapsing the row brings it back.
    scrollView()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// ---- Delegate of the rows -------------------------------------------------------

VeskDropsController* CollectionsTabContentView::veskDropsController()
{
    if (!m_veskDropsController) {
        m_veskDropsController = new VeskDropsController(VeskDropsListTypeCollections, this);
        m_veskDropsController->hide();
    }
    return m_veskDropsController;
}

void CollectionsTabContentView::annotateDropWithDrop(const VSKDropRef& drop)
{
    veskDropsController()->openInAnnotationMode(drop);
}

// Leaves m_collections untouched; this view's copy changes only when the list is next read from
// the controller.
void CollectionsTabContentView::deleteDropWithCollectionSlug(const QString& slug)
{
    CollectionsController::shared().deleteCollection(slug);
}
