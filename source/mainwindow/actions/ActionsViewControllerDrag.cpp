// Dragging rows of the actions list and the reordering it makes.
#include "mainwindow/actions/ActionsViewController.h"

#include "foundation/AnalyticsReporter.h"
#include "foundation/VeskPreferences.h"
#include "platform/NotificationCenter.h"

#include <QMimeData>

#include <algorithm>

namespace {

constexpr int PrimaryHeaderRow = 0;
constexpr int AdditionalHeaderRow = 5;
constexpr int LastPrimaryRow = 4;
constexpr int FirstAdditionalRow = 6;

} // namespace

std::unique_ptr<QMimeData> ActionsViewController::pasteboardWriterForRow(int row) const
{
    const int index = actionIndexForRow(row);
    if (index < 0)
        return nullptr;
    // The row leaves its hover look as the drag takes the pointer away.
    NotificationCenter::defaultCenter().post(ClearAllCellsNotification);
    auto data = std::make_unique<QMimeData>();
    data->setData(accountPasteboardType, m_arrayWithActions.at(index).name.toUtf8());
    return data;
}

bool ActionsViewController::validateDrop(int row, bool onRow) const
{
    Q_UNUSED(row);
    return !onRow;
}

bool ActionsViewController::acceptDrop(const QMimeData* data, int row)
{
    if (!data || !data->hasFormat(accountPasteboardType))
        return false;
    const QString name = QString::fromUtf8(data->data(accountPasteboardType));
    const auto found = std::find_if(m_arrayWithActions.cbegin(), m_arrayWithActions.cend(),
                                    [&](const Action& action) { return action.name == name; });
    if (found == m_arrayWithActions.cend())
        return false;
    const int index = int(found - m_arrayWithActions.cbegin());
    if (row <= PrimaryHeaderRow || row > numberOfRows())
        return false;
    const int from = index < Action::PrimaryCount ? index + 1 : index + 2;
    // An additional action cannot be dropped right above its own header.
    if (row == AdditionalHeaderRow && index >= Action::PrimaryCount)
        return false;
    if (row == from || row == from + 1)
        return false;
    const int destination = row > from ? row - 1 : row;

    // The header of the additional actions stays at its row.
    moveRow(from, destination);
    int newIndex;
    if (destination <= LastPrimaryRow && from >= FirstAdditionalRow) {
        // The fourth primary action becomes the first additional one.
        moveRow(AdditionalHeaderRow, AdditionalHeaderRow + 1);
        newIndex = destination - 1;
    } else if (from <= LastPrimaryRow && destination >= FirstAdditionalRow) {
        // The first additional action becomes the fourth primary one.
        moveRow(AdditionalHeaderRow, LastPrimaryRow);
        newIndex = destination - 2;
    } else if (destination == AdditionalHeaderRow) {
        // Right below the header: the action stays primary, fourth.
        moveRow(LastPrimaryRow, AdditionalHeaderRow);
        newIndex = Action::PrimaryCount - 1;
    } else {
        newIndex = destination <= LastPrimaryRow ? destination - 1 : destination - 2;
    }
    moveAction(index, newIndex);
    return true;
}

void ActionsViewController::moveAction(int from, int to)
{
    if (from < 0 || to < 0 || from >= m_arrayWithActions.size() || to >= m_arrayWithActions.size())
        return;
    m_arrayWithActions.move(from, to);

    // The saved order follows the shown one by id. Ids the catalogue does not
    // know have no row; they keep their places in the saved order.
    const QList<int> stored = VeskPreferences::actions();
    QList<int> order;
    order.reserve(stored.size());
    for (const Action& action : std::as_const(m_arrayWithActions))
        order << int(action.id);
    for (int position = 0; position < stored.size(); ++position)
        if (!Action::withId(stored.at(position)))
            order.insert(std::min<qsizetype>(position, order.size()), stored.at(position));
    VeskPreferences::setActions(order, true);
    NotificationCenter::defaultCenter().post(ActionNotifications::UpdateActionsToolBar);

    QStringList names;
    for (int position = 0; position < std::min<qsizetype>(Action::PrimaryCount, order.size()); ++position) {
        const std::optional<Action> action = Action::withId(order.at(position));
        names << (action ? action->name : QString());
    }
    AnalyticsReporter::shared().trackEvent(ReorderedEvent, {{QStringLiteral("actions"), names}}, QString());
}
