#pragma once

#include <QMenu>

#include "foundation/ui/controls/Action.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class ActionView;
class QAbstractButton;
class QHBoxLayout;

// The row of action tiles at the top of the main window: the first four saved
// actions, then a "More" tile whose menu lists the other saved actions and a
// row that opens the actions list. Its slots run the actions: each records an
// analytics event and asks the application delegate to capture, record or
// upload. It also applies the state changes posted for single tiles, rebuilds
// the row when the saved order changes and runs actions chosen in the list.
class VeskActionsToolbarView : public QWidget
{
    Q_OBJECT

public:
    explicit VeskActionsToolbarView(QWidget* parent = nullptr);
    ~VeskActionsToolbarView() override;

    // The widget whose horizontal layout holds the tiles; null before the
    // first buildTiles.
    QWidget* stackView() const { return m_stackView; }
    QMenu* actionsMenu() const { return m_actionsMenu; }
    // The tiles in the row, left to right ("More" last).
    QList<ActionView*> tiles() const;
    ActionView* tileWithTag(int tag) const;

    // Observes the state changes, reorderings and list picks, then tops up the
    // saved order. Once, after the first build.
    void setup();
    void buildTiles(QWidget* stackView);
    static void insertMissingActions();
    // Applies a "VeskActionButtonStateChange" user info to its tile.
    void applyButtonState(const QVariantMap& userInfo);

    // How a tile's button and the "More" menu are reached in tests; the menu
    // pops up unless told not to.
    void setMenuPopupEnabled(bool enabled) { m_menuPopupEnabled = enabled; }

public Q_SLOTS:
    void toggleButtonStateForButton(const QVariantMap& userInfo);
    void updateOrderAndTooltip();
    void captureClicked();
    void recordClicked();
    void annotateClicked();
    void recordGIFClicked();
    void uploadButtonClicked();
    void fullScreenshotClicked();
    void moreActionWithButton(QAbstractButton* button = nullptr);
    void openActionsDetail();
    void captureFullScreenWithButton(QAbstractButton* button = nullptr);
    void delayedScreenShot();
    void cameraOnlyClicked();
    void uploadFromClipboardClicked();
    void scrollingScreenshotClickedWithButton(QAbstractButton* button = nullptr);
    void performSelectorWithAction(const Action& action);
    void captureWindowClickedWithButton(QAbstractButton* button = nullptr);
    void captureLastSelectionWithButton(QAbstractButton* button = nullptr);
    void requestVideoURLWithButton(QAbstractButton* button = nullptr);

private:
    // The common start of every action: the analytics event, the menu closed,
    // the modal windows sent back when asked.
    void begin(const QString& eventName, bool modalWindowsBack, bool endMenu = true);
    void endMenuTracking();
    void hideBadgeOfTileHolding(QAbstractButton* button);
    QHBoxLayout* stackLayout() const;
    void clearRow();
    ActionView* makeTile(const Action& action, bool firstBuild);

    QPointer<QWidget> m_stackView;
    QPointer<QMenu> m_actionsMenu;
    bool m_menuPopupEnabled = true;
};
