/*
 * Builds the list of actions from the saved order and runs the action whose row is clicked.
 * viewDidLoad completes the saved ids from the catalogue, turns them into model rows with section
 * headers between them, and then puts a widget on each row. The model serves the table but leaves
 * drag and drop decisions to the controller, which holds the actions. Headers take up rows, so a
 * table row is not an action index; actionIndexForRow converts. A click posts the action first and
 * then asks for the list to be hidden.
 */
#include "mainwindow/actions/ActionsViewController.h"

#include "foundation/VeskPreferences.h"
#include "mainwindow/actions/ActionSectionViewCell.h"
#include "mainwindow/actions/ActionViewCell.h"
#include "mainwindow/actions/ActionsView.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <optional>

namespace {

const QString PrimaryTitle = QStringLiteral("Primary actions");
const QString AdditionalTitle = QStringLiteral("Additional actions");
constexpr int PrimaryHeaderRow = 0;
// Follows from the layout: header in row 0, four primary actions in rows 1 to 4, then this header.
// It has to agree with Action::PrimaryCount, which places the header in viewDidLoad.
constexpr int AdditionalHeaderRow = 5;

} // namespace

// The rows as the table shows them. Rows move with their views (the table
// keeps a row's view on the row), so a drop shows as moves, not a reload.
class ActionsViewController::TableModel final : public QAbstractTableModel
{
public:
    // Either a header or an action. Code that must tell them apart tests the action, not the
    // header text.
    struct Row
    {
        QString header; // a section header when set
        std::optional<Action> action;
    };

    // The controller is also the QObject parent and deletes the model, so m_controller needs no
    // guard.
    explicit TableModel(ActionsViewController* controller)
        : QAbstractTableModel(controller), m_controller(controller)
    {
    }

    // A model reset makes the table drop its row widgets, so installRowViews has to follow.
    void reset(QList<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    const Row& row(int index) const { return m_rows.at(index); }

    // Here `to` is the row's final position. Out of range or unchanged positions do nothing.
    void moveRow(int from, int to)
    {
        if (from == to || from < 0 || to < 0 || from >= m_rows.size() || to >= m_rows.size())
            return;
        // Qt wants the row to insert before, counted while the moved row is still in place. Moving
        // 1 to 3 therefore passes 4, while moving 3 to 1 passes 1. The insert below runs after the
        // removal and uses `to` as it is.
        if (!beginMoveRows({}, from, from, {}, to > from ? to + 1 : to))
            return;
        // Taken out and put back rather than QList::move, whose rotation of a row
        // with an optional action GCC's optimiser takes for a read of
        // uninitialised memory (a false -Wmaybe-uninitialized in Release).
        Row row = m_rows.takeAt(from);
        m_rows.insert(to, std::move(row));
        endMoveRows();
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : m_rows.size();
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const Row& entry = m_rows.at(index.row());
        // The row widgets do the drawing, so the name is given for accessibility only; the display
        // role stays empty and no text is painted behind them.
        if (role == Qt::AccessibleTextRole)
            return entry.action ? entry.action->name : entry.header;
        if (role == Qt::SizeHintRole)
            return QSize(FitWidth, RowHeight);
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Drops land between rows only: no row takes a drop on itself.
        if (!index.isValid())
            return Qt::ItemIsDropEnabled;
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
        // Headers get no drag flag, so only action rows can be picked up.
        if (index.row() < m_rows.size() && m_rows.at(index.row()).action)
            flags |= Qt::ItemIsDragEnabled;
        return flags;
    }
    QStringList mimeTypes() const override { return {accountPasteboardType}; }
    QMimeData* mimeData(const QModelIndexList& indexes) const override
    {
        if (indexes.isEmpty())
            return nullptr;
        // Single selection makes the first index the dragged row. Qt takes ownership of the
        // returned data, hence release().
        return m_controller->pasteboardWriterForRow(indexes.first().row()).release();
    }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    bool canDropMimeData(const QMimeData*, Qt::DropAction, int row, int,
                         const QModelIndex& parent) const override
    {
        // Qt passes row -1 when the drop is not between two rows. Over the empty area below the
        // list that means the end: with 12 rows, -1 becomes 12.
        return m_controller->validateDrop(row < 0 ? m_rows.size() : row, parent.isValid());
    }
    // The controller does the reordering itself. After a move the view also asks the model to
    // remove the dragged rows; the inherited removeRows removes nothing, so the list stays whole.
    bool dropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent) override
    {
        if (parent.isValid())
            return false;
        return m_controller->acceptDrop(data, row < 0 ? m_rows.size() : row);
    }

private:
    ActionsViewController* m_controller;
    QList<Row> m_rows;
};

ActionsViewController::ActionsViewController(QWidget* parent)
    : VeskViewController(parent), m_arrayWithActions(Action::catalogue()),
      m_actionsView(new ActionsView(this)),
      m_backButton(new QPushButton(QStringLiteral("\u2190"), m_actionsView)),
      m_tableView(new QTableView(m_actionsView)), m_model(new TableModel(this))
{
    setObjectName(QStringLiteral("ActionsViewController"));
    m_actionsView->setObjectName(QStringLiteral("actionsView"));
    m_backButton->setObjectName(QStringLiteral("backArrow"));
    m_backButton->setFlat(true);
    m_backButton->setAccessibleName(QStringLiteral("Back"));
    m_tableView->setObjectName(QStringLiteral("tableView"));
    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 4, 8, 4);
    header->addWidget(m_backButton);
    header->addStretch(1);
    auto* layout = new QVBoxLayout(m_actionsView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(m_tableView, 1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_actionsView);
    connect(m_backButton, &QPushButton::clicked, this, &ActionsViewController::backArrow);
    // Last, because it needs the table, the model and the list made above.
    viewDidLoad();
}

ActionsViewController::~ActionsViewController()
{
    // The observer's lambda holds a plain this, so a later post would call into a destroyed
    // controller if it stayed registered.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void ActionsViewController::viewDidLoad()
{
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    NotificationCenter::defaultCenter().addObserver(
        ClearAllCellsNotification, [this](const Notification&) { clearAllCells(); }, this);

    // The saved order, completed with every catalogue action it lacks; an id
    // the catalogue does not know shows no row but stays where it is.
    QList<int> stored = VeskPreferences::actions();
    QList<Action> shown;
    for (int id : stored)
        if (std::optional<Action> action = Action::withId(id))
            shown << *action;
    // With 3, 99, 1 stored and a catalogue of 1, 2, 3, the list shows 3, 1, 2 and the stored ids
    // become 3, 99, 1, 2. An unknown id thus makes positions in the two lists differ.
    for (const Action& action : Action::catalogue()) {
        const bool present = std::any_of(shown.cbegin(), shown.cend(),
                                         [&](const Action& entry) { return entry.id == action.id; });
        if (present)
            continue;
        shown << action;
        stored << int(action.id);
    }
    // Written back at once, so that the saved order has a place for every catalogue action before
    // any row is moved.
    VeskPreferences::setActions(stored, false);
    m_arrayWithActions = shown;

    m_tableView->setModel(m_model);
    m_tableView->setAutoFillBackground(false);
    m_tableView->viewport()->setAutoFillBackground(false);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->horizontalHeader()->hide();
    m_tableView->verticalHeader()->hide();
    // The only column is also the last one, so the rows fill the table's width.
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    m_tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_tableView->verticalHeader()->setDefaultSectionSize(RowHeight);
    m_tableView->verticalHeader()->setMinimumSectionSize(RowHeight);
    m_tableView->setShowGrid(false);
    m_tableView->setFocusPolicy(Qt::NoFocus);
    // No highlight: the rows' views are the look.
    QPalette palette = m_tableView->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Highlight, Qt::transparent);
    palette.setColor(QPalette::HighlightedText, palette.color(QPalette::Text));
    m_tableView->setPalette(palette);
    m_tableView->setDragEnabled(true);
    m_tableView->setAcceptDrops(true);
    m_tableView->viewport()->setAcceptDrops(true);
    m_tableView->setDropIndicatorShown(true);
    // Drops insert between rows instead of replacing the row under the pointer.
    m_tableView->setDragDropOverwriteMode(false);
    m_tableView->setDragDropMode(QAbstractItemView::DragDrop);
    // A plain drag then proposes a move, the only action the model supports.
    m_tableView->setDefaultDropAction(Qt::MoveAction);
    m_tableView->setMinimumWidth(FitWidth);
    connect(m_tableView, &QTableView::clicked, this,
            [this](const QModelIndex& index) { shouldSelectRow(index.row()); });

    QList<TableModel::Row> rows;
    rows << TableModel::Row{PrimaryTitle, std::nullopt};
    for (int index = 0; index < m_arrayWithActions.size(); ++index) {
        // With six actions and a primary count of four, actions 0 to 3 land in rows 1 to 4, this
        // header in row 5, and actions 4 and 5 in rows 6 and 7.
        if (index == Action::PrimaryCount)
            rows << TableModel::Row{AdditionalTitle, std::nullopt};
        rows << TableModel::Row{{}, m_arrayWithActions.at(index)};
    }
    m_model->reset(rows);
    installRowViews();
}

void ActionsViewController::installRowViews()
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const TableModel::Row& entry = m_model->row(row);
        const QModelIndex index = m_model->index(row, 0);
        if (entry.action) {
            auto* cell = new ActionViewCell;
            cell->setAction(entry.action);
            // The cells are made without a parent because the table takes ownership of them here.
            m_tableView->setIndexWidget(index, cell);
        } else {
            auto* cell = new ActionSectionViewCell(entry.header);
            cell->setObjectName(QStringLiteral("titleCell"));
            m_tableView->setIndexWidget(index, cell);
        }
    }
}

int ActionsViewController::actionIndexForRow(int row) const
{
    // Rejects both headers, negative rows and rows past the end. With ten actions there are 12
    // rows, so row 11 gives index 9 and row 12 gives -1.
    if (row <= PrimaryHeaderRow || row == AdditionalHeaderRow || row >= numberOfRows())
        return -1;
    // One header lies above the primary rows and two above the rest: row 4 gives 3, row 6 gives 4.
    return row < AdditionalHeaderRow ? row - 1 : row - 2;
}

// Header rows return their own widget too, so callers that want an action cell must check the
// type.
QWidget* ActionsViewController::viewForRow(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return nullptr;
    return m_tableView->indexWidget(m_model->index(row, 0));
}

// Moves the displayed row only; the action list and the saved order are not touched here.
void ActionsViewController::moveRow(int from, int to)
{
    m_model->moveRow(from, to);
}

void ActionsViewController::backArrow()
{
    // The guarded pointer turns the call into nothing if the controller is gone by the time it
    // runs.
    Dispatch::onMainThread([self = QPointer<ActionsViewController>(this)] {
        if (self)
            self->hideList();
    });
}

void ActionsViewController::hideList()
{
    if (m_hideList)
        m_hideList();
    else
        Log::info(QStringLiteral("[actions] no window to hide the actions list from"));
}

void ActionsViewController::clearAllCells()
{
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (auto* cell = qobject_cast<ActionViewCell*>(viewForRow(row)))
            cell->resetHoverLook();
}

bool ActionsViewController::shouldSelectRow(int row)
{
    if (m_actionExecuted)
        return false;
    // Set before the action is posted, so a further click that arrives while observers handle it
    // is refused.
    m_actionExecuted = true;
    const int index = actionIndexForRow(row);
    if (index < 0)
        return true;
    // The action travels as a copy inside the QVariant, so observers do not depend on this
    // controller's list, which is about to be hidden.
    NotificationCenter::defaultCenter().post(ActionNotifications::PerformSelectorWithAction,
                                             QVariant::fromValue(m_arrayWithActions.at(index)));
    backArrow();
    return true;
}
