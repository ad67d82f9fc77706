#pragma once

#include "drops/VSKDrop.h"
#include "mainwindow/collections/CollectionsTabContentViewDelegate.h"
#include "mainwindow/collections/TableViewPadded.h"
#include "platform/NotificationCenter.h"

#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class CollectionsLoadingView;
class QLabel;
class QPushButton;
class QScrollArea;

// The content of the main window's collections list: a table with one row
// per collection of the signed-in user, a bottom bar with the number of
// collections and "Create new collection", a loading state while the first
// fetch runs on an empty list, and a hint row when the only collection is the
// onboarding one. Selecting a collection expands its row in place into its
// drops; selecting the expanded one again collapses it.
//
// The list shown is a copy of the collections store's list, taken at
// construction, after each fetch and on each store update. Main thread only.
class CollectionsTabContentView : public QWidget,
                                  public CollectionsTabContentViewDelegate,
                                  public TableViewPaddedDataSource
{
    Q_OBJECT

public:
    static constexpr int RowHeight = 64;
    static constexpr int ExpandedSingleHeight = 290;
    static constexpr int ExpandedInset = 40;
    static constexpr int BottomBarHeight = 46;
    static constexpr int ScrollAnimationMs = 1000;
    static inline const QString CountFormat = QStringLiteral("%1 Collections");

    // Where "Create new collection" opens the collection editor (no drop:
    // a new collection) next to the button. Installed by the application;
    // without it the button does nothing.
    struct Hooks
    {
        std::function<void(const VSKDropRef& drop, QWidget* positioningView)> showCollectionPopover;
    };
    static Hooks& hooks();

    explicit CollectionsTabContentView(QWidget* parent = nullptr);
    ~CollectionsTabContentView() override;

    // ---- State
    int indexSelected() const { return m_indexSelected; }
    void setIndexSelected(int index) { m_indexSelected = index; }
    QList<VSKDropRef> collections() const { return m_collections; }
    void setCollections(const QList<VSKDropRef>& collections) { m_collections = collections; }

    // ---- Parts
    TableViewPadded* tableView() const { return m_tableView; }
    QScrollArea* scrollView();
    QLabel* collectionCountLabel();
    QWidget* backgroundView();
    QPushButton* addCollectionButton();
    CollectionsLoadingView* loadingView();
    QWidget* noUserCollectionsCell();
    void setVeskDropsController(VeskDropsController* controller);

    // ---- Operations
    void fetchCollections();
    void reloadCollectionsTable();
    // Observer of "CollectionsControllerDidUpdateCollectionsNotification".
    void didUpdateCollections();
    void showAddNewCollectionView();
    // A running scroll to an expanded row, or null.
    QVariantAnimation* scrollAnimation() const { return m_scrollAnimation; }

    // ---- CollectionsTabContentViewDelegate
    VeskDropsController* veskDropsController() override;
    void annotateDropWithDrop(const VSKDropRef& drop) override;
    void deleteDropWithCollectionSlug(const QString& slug) override;

    // ---- TableViewPaddedDataSource
    int numberOfRowsInTableView() const override;
    QWidget* tableViewViewForRow(int row) override;
    int tableViewHeightOfRow(int row) const override;
    bool tableViewShouldSelectRow(int row) const override;
    void tableViewSelectionDidChange() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupViews();
    void updateCollectionCount();
    bool hasHintRow() const;

    int m_indexSelected = -1;
    QList<VSKDropRef> m_collections;
    TableViewPadded* m_tableView = nullptr;
    QPointer<VeskDropsController> m_veskDropsController;
    QLabel* m_collectionCountLabel = nullptr;
    QWidget* m_backgroundView = nullptr;
    QPushButton* m_addCollectionButton = nullptr;
    CollectionsLoadingView* m_loadingView = nullptr;
    QWidget* m_noUserCollectionsCell = nullptr;
    QScrollArea* m_scrollView = nullptr;
    QPointer<QVariantAnimation> m_scrollAnimation;
    NotificationCenter::Token m_updateToken = 0;
};
