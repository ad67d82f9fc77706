#pragma once

// A drops list controller shown in a window, over the shared fetchers that
// talk to the local service with a signed-in user.
#include "dropsui/client/DropsListServiceFixture.h"

#include "dropsui/list/VeskDropsController.h"
#include "dropsui/list/VeskDropsListModel.h"
#include "dropsui/list/VeskDropsTableView.h"
#include "foundation/ui/windows/MainWindowAccess.h"

#include <QItemSelectionModel>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

// The main window's controller as a list sees it, with a navigation view of
// a chosen height; counts what the list asks of it.
class ListWindowController final : public MainWindowAccess
{
public:
    explicit ListWindowController(QWidget* window) : m_window(window) {}
    QWidget* window() const override { return m_window; }
    void hideWindow() override { ++hides; }
    void authenticateUser() override { ++authentications; }
    void resetForOrganizationChange(bool) override { ++resets; }
    int heightNavigationView() const override { return navigationHeight; }

    int navigationHeight = 40;
    int hides = 0;
    int authentications = 0;
    int resets = 0;

private:
    QWidget* m_window;
};

// Base is a fixture of the local service with a signed-in user.
template <typename Base> class ListControllerFixture : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        for (VeskDropsApiClientController* controller :
             {static_cast<VeskDropsApiClientController*>(&DropsController::shared()),
              static_cast<VeskDropsApiClientController*>(&FavoritesController::shared())}) {
            controller->invalidateInFlightFetches();
            controller->deleteCachedDrops();
        }
    }
    void TearDown() override
    {
        MainWindowAccess::setApplicationWindowController(nullptr);
        listWindow.reset();
        windowController.reset();
        for (VeskDropsApiClientController* controller :
             {static_cast<VeskDropsApiClientController*>(&DropsController::shared()),
              static_cast<VeskDropsApiClientController*>(&FavoritesController::shared())}) {
            controller->setDelegate(nullptr);
            controller->invalidateInFlightFetches();
        }
        QTest::qWait(20);
        for (VeskDropsApiClientController* controller :
             {static_cast<VeskDropsApiClientController*>(&DropsController::shared()),
              static_cast<VeskDropsApiClientController*>(&FavoritesController::shared())})
            controller->deleteCachedDrops();
        Base::TearDown();
    }

    // Makes and shows a list of that type in a 420 x 600 window.
    VeskDropsController* showList(VeskDropsListType type = VeskDropsListTypeDrops)
    {
        listWindow = std::make_unique<QWidget>();
        listWindow->resize(420, 600);
        windowController = std::make_unique<ListWindowController>(listWindow.get());
        MainWindowAccess::setApplicationWindowController(windowController.get());
        list = new VeskDropsController(type, listWindow.get());
        list->setWindowController(windowController.get());
        auto* layout = new QVBoxLayout(listWindow.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(list);
        listWindow->show();
        return list;
    }

    static VeskDropsCollection& dropsList() { return *DropsController::shared().drops(); }

    // The slugs of the table's rows, top to bottom.
    QStringList rowSlugs() const
    {
        QStringList slugs;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            slugs << list->model()->dropAtRow(row)->slug();
        return slugs;
    }
    QList<int> tableSelection() const
    {
        QList<int> rows;
        for (const QModelIndex& index : list->tableView()->selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // The table shows the collection's drops in its order.
    bool rowsMatchCollection() const
    {
        return rowSlugs() == DropsListTestSupport::slugsOf(list->drops()->drops());
    }

    std::unique_ptr<QWidget> listWindow;
    std::unique_ptr<ListWindowController> windowController;
    VeskDropsController* list = nullptr;
};

using DropsListControllerFixture = ListControllerFixture<DropsListServiceFixture>;
