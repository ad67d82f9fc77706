/*
 * Builds one collection row: a header with name, count and menu button, and below it a table of
 * the collection's drops or a text saying it is empty. The constructor takes the drops at hand,
 * creates the child widgets, fills the model and then listens for scrolling and notifications.
 * Scrolling near the end fetches the next page, which is added to m_drops first and handed to the
 * model afterwards. Update notifications look a drop up by slug and refresh its row. A row without
 * a collection or without a list creates no children, so m_tableView being null marks that state
 * throughout.
 */
#include "mainwindow/collections/CollectionTableViewCell.h"

#include "dropsui/list/VeskDropCellView.h"
#include "dropsui/list/VeskDropsController.h"
#include "dropsui/list/VeskDropsItemMenu.h"
#include "dropsui/list/VeskDropsTableView.h"
#include "foundation/ui/controls/VeskTextField.h"
#include "foundation/ui/images/ImageOperations.h"
#include "foundation/ui/images/VectorPictures.h"
#include "foundation/ui/style/AssetColors.h"
#include "foundation/ui/style/AttributedText.h"
#include "foundation/ui/style/Zovodazarize.h"
#include "foundation/ui/windows/MainWindowAccess.h"
#include "mainwindow/collections/CollectionDropsModel.h"
#include "platform/Dispatch.h"
#include "service/VSKAPIv5.h"
#include "service/VeskAccountController.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHash>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

namespace {
// Rows are made anew on every reload: their pictures and the empty text are
// drawn once and shared.
QPixmap namedImage(const QString& name, int side)
{
    return VectorPictures::pixmap(QStringLiteral(":/collections/%1.svg").arg(name), side);
}

// The finished HTML is kept per font and colour, since both are baked into it. A theme change with
// another colour therefore makes a new entry instead of reusing the old one.
QString emptyCollectionHtml(const QFont& font, const QColor& colour)
{
    static QHash<QString, QString> cache;
    const QString key = font.toString() + QLatin1Char('|') + colour.name(QColor::HexArgb);
    if (const auto it = cache.constFind(key); it != cache.cend())
        return *it;
    std::optional<QImage> inlineImage;
    // If the picture can't be loaded the optional stays empty and the text is built without it.
    if (const QImage image(QStringLiteral(":/collections/collection_empty.svg")); !image.isNull())
        inlineImage = ImageOperations::imageWithTint(image, colour);
    AttributedText text = AttributedText::stringWithAttachmentFromPart1(
        QStringLiteral(
            "This collection is empty. Add a file to this collection by selecting your file and click "),
        inlineImage, std::nullopt, font);
    text.setFont(font);
    text.setColor(colour);
    const QString html = text.toHtml();
    cache.insert(key, html);
    return html;
}

void makeTransparent(QWidget* widget)
{
    // Base is the fill of a line edit and Button that of a push button, so one helper serves both
    // kinds of widget.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Button, Qt::transparent);
    widget->setPalette(palette);
    widget->setAutoFillBackground(false);
}

QLabel* makeFlatLabel(QWidget* parent, const QString& identifier, qreal pointSize, QFont::Weight weight)
{
    auto* label = new QLabel(parent);
    label->setObjectName(identifier);
    label->setAccessibleName(identifier);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAutoFillBackground(false);
    QFont font = label->font();
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}
} // namespace

CollectionTableViewCell::Hooks& CollectionTableViewCell::hooks()
{
    // One set of hooks serves all cells; it is created on the first call and lives until the
    // program ends.
    static Hooks hooks;
    return hooks;
}

CollectionTableViewCell::CollectionTableViewCell(const VSKDropRef& collection, bool selected, QWidget* parent)
    : QWidget(parent), m_selected(selected), m_collection(collection)
{
    setObjectName(collection ? collection->slug() : QString());
    setAccessibleName(objectName());
    setMouseTracking(true);
    if (!m_collection)
        return;
    m_drops = m_collection->dropsInCollection();
    for (const VSKDropRef& drop : std::as_const(m_drops)) {
        // Gives drops without a local path their cache path. The reference leads to the drop
        // object itself, so this changes the drop and not a copy in the list.
        if (drop && drop->localURL().isEmpty())
            drop->setLocalURL(drop->prepareCacheURL());
    }
    if (!m_collection->hasDropsInCollection())
        return; // a bare header: no list to show
    // More than one page's worth of items means there is something left to fetch: with 20 per
    // page, 20 items give false and 21 give true.
    m_hasMoreDrops = m_collection->numberOfItems() > quint64(VSKAPIv5::shared().dropsPerPage());
    setupViews();
    // Must follow setupViews(), which creates the model.
    m_model->setDrops(m_drops);

    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The token is kept because the callback captures this cell; the destructor uses it to
    // unsubscribe.
    m_observers << center.addObserver(
        PusherDropUpdatedNotification,
        [this](const Notification& notification) { pusherDidUpdateDrop(notification); }, this);
    connect(m_tableView->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &CollectionTableViewCell::scrollViewDidScroll);
    // A list too short to scroll never changes its scroll value, so the range change is what lets
    // paging start there.
    connect(m_tableView->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &CollectionTableViewCell::scrollViewDidScroll);
}

CollectionTableViewCell::~CollectionTableViewCell()
{
    // Ends the subscriptions made in the constructor and in setupViews(), whose callbacks would
    // otherwise reach a destroyed cell.
    for (const NotificationCenter::Token token : std::as_const(m_observers))
        NotificationCenter::defaultCenter().removeObserver(token);
    if (m_previewWindow)
        m_previewWindow->deleteLater();
    if (m_cellMenu)
        m_cellMenu->deleteLater();
}

void CollectionTableViewCell::setupViews()
{
    m_expander = new QLabel(this);
    m_expander->setObjectName(QStringLiteral("expanderArrow"));
    m_expander->setAccessibleName(QStringLiteral("expanderArrow"));
    m_expander->setPixmap(namedImage(
        m_selected ? QStringLiteral("Collections Expanded") : QStringLiteral("Collections Collapsed"), 16));
    // Lets the click fall through to the cell, whose mousePressEvent() passes header presses on to
    // the table that holds the rows.
    m_expander->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_folder = new QLabel(this);
    m_folder->setObjectName(QStringLiteral("folderImage"));
    m_folder->setAccessibleName(QStringLiteral("folderImage"));
    QPixmap folder = namedImage(QStringLiteral("folder"), 20);
    // The folder picture is recoloured white in dark mode; a picture that failed to load is left
    // alone.
    if (Zovodazarize::isDarkMode() && !folder.isNull())
        folder = QPixmap::fromImage(ImageOperations::imageWithTint(folder.toImage(), Qt::white));
    m_folder->setPixmap(folder);
    m_folder->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_collectionName = new QLineEdit(this);
    m_collectionName->setObjectName(QStringLiteral("collectionName"));
    m_collectionName->setAccessibleName(QStringLiteral("collectionName"));
    m_collectionName->setFrame(false);
    m_collectionName->setReadOnly(true);
    m_collectionName->setEnabled(false);
    makeTransparent(m_collectionName);
    // Disabled only to keep it from taking the click until a rename: the name
    // is drawn in the normal text colour, not the faded one of a disabled field.
    QPalette namePalette = m_collectionName->palette();
    namePalette.setColor(QPalette::Disabled, QPalette::Text,
                         namePalette.color(QPalette::Active, QPalette::Text));
    m_collectionName->setPalette(namePalette);
    QFont nameFont = m_collectionName->font();
    nameFont.setPointSizeF(12);
    nameFont.setWeight(QFont::DemiBold);
    m_collectionName->setFont(nameFont);
    m_collectionName->installEventFilter(this);
    m_collectionName->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_collectionCount = makeFlatLabel(this, QStringLiteral("collectionCount"), 12, QFont::Normal);
    m_collectionCount->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_menuButton = new QPushButton(this);
    m_menuButton->setObjectName(QStringLiteral("menuButton"));
    m_menuButton->setAccessibleName(QStringLiteral("menuButton"));
    m_menuButton->setFlat(true);
    m_menuButton->setIcon(QIcon(namedImage(QStringLiteral("ic_overflow_menu"), 16)));
    m_menuButton->setIconSize(QSize(16, 16));
    makeTransparent(m_menuButton);
    m_menuButton->setCursor(Qt::PointingHandCursor);
    connect(m_menuButton, &QPushButton::clicked, this, &CollectionTableViewCell::menuTapped);

    m_emptyCollectionLabel = makeFlatLabel(this, QStringLiteral("emptyCollectionLabel"), 16, QFont::Normal);
    m_emptyCollectionLabel->setAlignment(Qt::AlignCenter);
    m_emptyCollectionLabel->setWordWrap(true);
    QPalette palette = m_emptyCollectionLabel->palette();
    const QColor darkColor = AssetColors::colorNamed(QStringLiteral("darkColor"));
    palette.setColor(QPalette::WindowText, darkColor);
    m_emptyCollectionLabel->setPalette(palette);

    m_separatorTop = new QWidget(this);
    m_separator = new QWidget(this);
    for (QWidget* line : {m_separatorTop, m_separator}) {
        // A plain widget paints its Window colour only with this on; without it the separator
        // lines would not show.
        line->setAutoFillBackground(true);
        QPalette colours = line->palette();
        colours.setColor(QPalette::Window, AssetColors::colorNamed(QStringLiteral("Drop Cell Border")));
        line->setPalette(colours);
    }

    m_tableView = new VeskDropsTableView(this);
    m_tableView->setObjectName(QStringLiteral("drop"));
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setDragDropMode(QAbstractItemView::DragOnly);
    m_tableView->setDefaultDropAction(Qt::CopyAction);
    m_tableView->setAcceptDrops(false);
    m_tableView->viewport()->setAutoFillBackground(false);
    m_model = new CollectionDropsModel(this);
    // Has to come before the selectionChanged connection below: setModel() gives the view a new
    // selection model, and a connection to the earlier one would hear nothing.
    m_tableView->setModel(m_model);
    m_tableView->setCellSelectionDelegate(this);
    // Names each cell for accessibility by row and slug, as in "Collection 2:abc"; a cell without
    // a drop ends after the colon.
    m_tableView->setCellConfigurator([](VeskDropCellView* cell, int row) {
        const VSKDropRef drop = cell->drop();
        cell->setAccessibleName(
            QStringLiteral("Collection %1:%2").arg(row).arg(drop ? drop->slug() : QString()));
    });
    m_tableView->installEventFilter(this);
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CollectionTableViewCell::setDropSelectionShown);
    connect(m_tableView, &QAbstractItemView::doubleClicked, this, &CollectionTableViewCell::openDrop);

    // Texts.
    m_collectionName->setText(m_collection->name());
    QString count = QStringLiteral("%1 items").arg(m_collection->numberOfItems());
    // The owner's email is added only for a read-only collection that has one; otherwise the count
    // stands alone, as in "12 items".
    if (m_collection->isReadOnly() && !m_collection->email().isEmpty())
        count = QStringLiteral("%1 items | %2").arg(m_collection->numberOfItems()).arg(m_collection->email());
    m_collectionCount->setText(count);
    m_emptyCollectionLabel->setTextFormat(Qt::RichText);
    m_emptyCollectionLabel->setText(emptyCollectionHtml(m_emptyCollectionLabel->font(), darkColor));
    // Only an expanded row shows it; a hidden label is never laid out (its
    // wrapped rich text is the dearest part of a row).
    m_emptyCollectionLabel->setVisible(m_selected && m_drops.isEmpty());
    // The table and the empty text never show together. A collapsed row without drops shows
    // neither.
    m_tableView->setHidden(m_drops.isEmpty());

    m_observers << NotificationCenter::defaultCenter().addObserver(
        VeskDropsController::CollectionItemUpdatedNotification,
        [this](const Notification& notification) { collectionItemUpdated(notification); }, this);
    layoutParts();
}

void CollectionTableViewCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void CollectionTableViewCell::layoutParts()
{
    // Resize events also reach a row that has no children to place.
    if (!m_tableView)
        return;
    const int w = width();
    const int h = height();
    m_expander->setGeometry(8, 22, 16, 16);
    m_folder->setGeometry(8 + 16 + 4, 20, 20, 20);
    const int textLeft = 8 + 16 + 4 + 20 + 8;
    // textLeft is 56, so at a width of 400 the name is 269 wide and ends at 325, well clear of the
    // menu button that starts at 369. The clamp keeps a very narrow row from giving a negative
    // width.
    m_collectionName->setGeometry(textLeft, 13, std::max(0, w - 75 - textLeft), 20);
    m_collectionCount->setGeometry(textLeft, 33, std::max(0, w - textLeft), 16);
    m_menuButton->setGeometry(w - 15 - 16, 25, 16, 16);
    m_separatorTop->setGeometry(0, 0, w, 1);
    m_separator->setGeometry(0, HeaderHeight - 1, w, 1);
    // A collapsed row no taller than the header leaves the list a height of zero.
    const QRect list(0, HeaderHeight, w, std::max(0, h - HeaderHeight));
    m_tableView->setGeometry(list);
    // isHidden() tells whether the label itself was hidden, so the layout also works before the
    // row is on screen, when isVisible() would still be false. Leaving here spares the costly
    // heightForWidth() call.
    if (m_emptyCollectionLabel->isHidden())
        return;
    const int labelWidth = std::max(0, w - 25);
    // The wrapped text takes the height it needs plus 4, but no more than the list area. At a
    // width of 400 the label is 375 wide and starts at x 12.
    const int labelHeight = std::min(list.height(), m_emptyCollectionLabel->heightForWidth(labelWidth) + 4);
    m_emptyCollectionLabel->setGeometry((w - labelWidth) / 2, list.center().y() - labelHeight / 2, labelWidth,
                                        labelHeight);
}

void CollectionTableViewCell::paintEvent(QPaintEvent*)
{
    // The row draws no background of its own.
}

void CollectionTableViewCell::enterEvent(QEnterEvent* event)
{
    setCursor(Qt::PointingHandCursor);
    QWidget::enterEvent(event);
}

void CollectionTableViewCell::leaveEvent(QEvent* event)
{
    setCursor(Qt::ArrowCursor);
    QWidget::leaveEvent(event);
}

void CollectionTableViewCell::mousePressEvent(QMouseEvent* event)
{
    // A press on the header selects (or collapses) the row: the table does it.
    if (event->position().y() < HeaderHeight)
        event->ignore();
    else
        event->accept();
}

QAbstractScrollArea* CollectionTableViewCell::scrollView() const
{
    // Null for a row that was built without a list.
    return m_tableView;
}

// ---- Drops table ----------------------------------------------------------------

bool CollectionTableViewCell::hasSelectedDrop() const
{
    return selectedDropRow() >= 0;
}

int CollectionTableViewCell::selectedDropRow() const
{
    // Gives -1 both for a row without a table and for a table with nothing selected. Selection is
    // single, so the first selected row is the only one.
    if (!m_tableView || !m_tableView->selectionModel())
        return -1;
    const QModelIndexList rows = m_tableView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void CollectionTableViewCell::selectDropRow(int row)
{
    if (!m_tableView || row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex index = m_model->index(row);
    // Moves the current row and the selection together; the change of selection then runs
    // setDropSelectionShown().
    m_tableView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void CollectionTableViewCell::didSelected(VeskDropCellView* cell)
{
    if (!m_tableView)
        return;
    const int row = m_tableView->rowForCell(cell);
    // A negative row means the table does not know the cell, and the selection stays as it is.
    if (row >= 0)
        selectDropRow(row);
}

void CollectionTableViewCell::setupDropsTableMenu()
{
    // Needs the delegate and its drops controller. Called before they are set, it does nothing and
    // has to be called again.
    if (!m_tableView || !m_delegate)
        return;
    VeskDropsController* const controller = m_delegate->veskDropsController();
    if (!controller)
        return;
    m_tableView->setMenu(controller->itemMenu());
    m_tableView->setContextMenuDelegate(controller);
    m_tableView->setCellDelegate(controller);
}

void CollectionTableViewCell::setDropSelectionShown()
{
    const int selected = selectedDropRow();
    // Only cells on screen are visited. The others lose their actions at once, while the selected
    // one shows them after 100 ms; the guarded pointer covers a cell destroyed in the meantime.
    for (VeskDropCellView* cell : m_tableView->visibleCells()) {
        if (m_tableView->rowForCell(cell) == selected) {
            QPointer<VeskDropCellView> guarded(cell);
            Dispatch::afterOnMain(100, [guarded] {
                if (guarded)
                    guarded->showActionView();
            });
        } else {
            cell->hideActionView();
        }
    }
    if (selected >= 0 && m_delegate && m_delegate->veskDropsController()) {
        // A selected row scrolled out of view has no cell, and then the controller is not told.
        if (VeskDropCellView* cell = m_tableView->cellForRow(selected))
            m_delegate->veskDropsController()->selectVeskDropCellView(cell);
    }
}

// ---- Paging ---------------------------------------------------------------------

void CollectionTableViewCell::scrollViewDidScroll()
{
    if (!m_tableView)
        return;
    const QScrollBar* const bar = m_tableView->verticalScrollBar();
    const int documentHeight = bar->maximum() + m_tableView->viewport()->height();
    // The viewport height cancels out, leaving maximum minus value: a maximum of 1000 at value 900
    // leaves 100. A list that does not scroll leaves 0 and so counts as being at its end.
    const int remaining = documentHeight - m_tableView->viewport()->height() - bar->value();
    if (remaining >= PagingDistance || m_drops.isEmpty() || !m_hasMoreDrops || m_isFetching)
        return;
    // Set before the request goes out, because scroll signals keep arriving while it runs and
    // would ask for the same page again.
    m_isFetching = true;
    // The page counter moves only when a page arrived: a failed page is asked
    // for again at the next scroll.
    const int page = m_currentPage + 1;
    const QPointer<CollectionTableViewCell> self(this);
    // The callback keeps its own reference to the collection, whose item count it needs when the
    // reply arrives.
    const VSKDropRef collection = m_collection;
    VSKAPIv5::shared().getDropsFromCollection(
        collection, page,
        [self, page, collection](VSKAPIv5::DropRecord, std::optional<QList<VSKAPIv5::DropRecord>> drops,
                                 std::optional<PlatformError>) {
            Dispatch::onMainThread([self, page, collection, drops] {
                if (!self)
                    return;
                // No list at all means the request failed. An empty list still counts as a page
                // that arrived and moves the counter.
                if (!drops) {
                    self->m_isFetching = false;
                    return;
                }
                self->m_currentPage = page;
                self->m_drops.append(*drops);
                // Compares what is loaded with the collection's total: 50 of 60 leaves more to
                // fetch, 60 of 60 ends the paging.
                self->m_hasMoreDrops = quint64(self->m_drops.size()) < collection->numberOfItems();
                Dispatch::asyncMain([self] {
                    // This runs in a later turn of the main loop, so the cell may have gone since
                    // the check above.
                    if (!self)
                        return;
                    self->m_model->setDrops(self->m_drops);
                    // Cleared only after the model has its rows, so scroll signals raised by the
                    // reset can't start another fetch.
                    self->m_isFetching = false;
                });
            });
        });
}

// ---- Push updates ---------------------------------------------------------------

void CollectionTableViewCell::reloadDropRowIfFound(const VSKDropRef& drop, bool onlyWithView)
{
    if (!drop || !m_tableView)
        return;
    const QPointer<CollectionTableViewCell> self(this);
    // Only the slug is carried over. The row keeps its own drop object, and the table is merely
    // told to read it again.
    const QString slug = drop->slug();
    Dispatch::asyncMain([self, slug, onlyWithView] {
        if (!self)
            return;
        // Searches m_drops, which can briefly be longer than the model between a page's arrival
        // and setDrops(); refreshRow() ignores a row the model lacks. The first match ends the
        // search.
        for (int row = 0; row < self->m_drops.size(); ++row) {
            if (self->m_drops.at(row) && self->m_drops.at(row)->slug() == slug) {
                // With onlyWithView set, a row that has no cell at the moment is not refreshed.
                if (!onlyWithView || self->m_tableView->cellForRow(row))
                    self->m_model->refreshRow(row);
                return;
            }
        }
    });
}

void CollectionTableViewCell::pusherDidUpdateDrop(const Notification& notification)
{
    // The drop is the notification's object here. An object of another type converts to a null
    // reference, which is ignored.
    reloadDropRowIfFound(notification.object.value<VSKDropRef>(), true);
}

void CollectionTableViewCell::collectionItemUpdated(const Notification& notification)
{
    // Here the drop comes under "drop" in userInfo, and its row is refreshed whether or not it has
    // a cell.
    reloadDropRowIfFound(notification.userInfo.value(QStringLiteral("drop")).value<VSKDropRef>(), false);
}
