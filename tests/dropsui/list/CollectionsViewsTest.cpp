// The small views of the collections lists and the viewer's file placeholder.
#include "drops/VSKDrop.h"
#include "dropsui/collections/CollectionsLoadingView.h"
#include "dropsui/list/FavoritesViewController.h"
#include "dropsui/list/VeskCollectionView.h"
#include "dropsui/list/VeskCollectionsViewDelegate.h"
#include "dropsui/list/VeskDropsController.h"
#include "dropsui/list/VeskFileExtensionView.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {
// Keeps the clicked indexes in order, so a test sees a missing, repeated or wrong index alike. It
// is a QObject too, so its deletion can be tracked; the remove button's test deletes it while the
// row still has it set.
class RecordingDelegate : public QObject, public VeskCollectionsViewDelegate
{
public:
    void didClickOnRemoveFromCollectionButtonWithIndex(int index) override { clicked << index; }
    QList<int> clicked;
};
} // namespace

class CollectionsViewsTest : public KivraTest
{
};

// The states run one after another on a single view, so each row of the table also checks what the
// former state left behind: the second showLoading has to take the label away again.
TEST_F(CollectionsViewsTest, LoadingViewStates)
{
    QWidget window;
    auto* view = new CollectionsLoadingView(&window);
    window.show();
    EXPECT_TRUE(view->isHidden()) << "a new view starts hidden";
    EXPECT_TRUE(view->loadingIndicator()->isHidden());
    EXPECT_TRUE(view->noResultsTextField()->isHidden());
    EXPECT_EQ(view->noResultsTextField()->text(), "No collections");

    // showList hides the view itself but leaves the spinner's own flag as shown, hence false,
    // true, false in the last row.
    const struct
    {
        void (CollectionsLoadingView::*set)();
        bool viewShown;
        bool spinnerShown;
        bool labelShown;
    } states[] = {
        {&CollectionsLoadingView::showLoading, true, true, false},
        {&CollectionsLoadingView::showEmpty, true, false, true},
        {&CollectionsLoadingView::showLoading, true, true, false},
        {&CollectionsLoadingView::showList, false, true, false},
    };
    for (const auto& state : states) {
        (view->*state.set)();
        EXPECT_EQ(view->isVisible(), state.viewShown);
        // The children are read through isHidden(), their own flag. isVisible() would be false for
        // both once showList has hidden their parent.
        EXPECT_EQ(!view->loadingIndicator()->isHidden(), state.spinnerShown);
        EXPECT_EQ(view->isSpinning(), state.spinnerShown);
        EXPECT_EQ(!view->noResultsTextField()->isHidden(), state.labelShown);
    }
}

TEST_F(CollectionsViewsTest, RemoveButtonTellsTheDelegateWhileItLives)
{
    VeskCollectionView row;
    row.setIndex(3);
    row.deleteButton()->click(); // no delegate yet
    auto delegate = std::make_unique<RecordingDelegate>();
    row.setDelegate(delegate.get());
    row.deleteButton()->click();
    // Exactly one 3: the click before the delegate was set is not delivered late.
    EXPECT_EQ(delegate->clicked, QList<int>{3});
    delegate.reset();
    EXPECT_EQ(row.delegate(), nullptr);
    row.deleteButton()->click(); // the delegate is gone: nothing happens
}

TEST_F(CollectionsViewsTest, FileExtensionViewShowsTheExtension)
{
    const struct
    {
        QString name;
        bool download;
        QString shown;
    } cases[] = {{"archive.tar.gz", true, "gz"}, {"README", false, ""}, {".profile", true, ""}};
    // Only the last suffix counts, so "archive.tar.gz" gives "gz". A name without a dot, or with
    // just a leading one, gives an empty label.
    for (const auto& c : cases) {
        VSKDropRef drop = VSKDrop::create();
        drop->setName(c.name);
        VeskFileExtensionView view(drop, c.download);
        EXPECT_EQ(view.extensionLabel()->text(), c.shown) << c.name.toStdString();
        // The view is never shown here, so isVisible() would be false in each case; isHidden()
        // still tells.
        EXPECT_EQ(view.downloadButton()->isHidden(), !c.download);
        EXPECT_EQ(view.downloadButton()->text(), "Download");
        EXPECT_EQ(view.sizeHint(), QSize(500, 300));
    }
}

TEST_F(CollectionsViewsTest, FavoritesViewShowsTheFavouritesListOnceShown)
{
    FavoritesViewController favorites;
    EXPECT_TRUE(favorites.findChildren<VeskDropsController*>().isEmpty())
        << "nothing is made before it is needed";
    favorites.resize(400, 500);
    favorites.show();
    // findChildren searches the whole subtree, so a second list nested deeper would be counted
    // too.
    const auto lists = favorites.findChildren<VeskDropsController*>();
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists.first()->listType(), VeskDropsListTypeFavorites);
    EXPECT_EQ(favorites.dropsController(), lists.first());
}
