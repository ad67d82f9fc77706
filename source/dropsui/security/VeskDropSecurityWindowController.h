#pragma once

#include "drops/VSKDrop.h"
#include "dropsui/security/VeskDropSecuritySettings.h"
#include "dropsui/security/VeskDropSecurityViewItemDelegate.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QDialog;
class QWidget;
class VeskDropSecurityOptionViewController;
class VeskCollectionEditor;
class VeskDropSecurityWindow;
class VeskExpirationAdvancedViewController;
class VeskExpirationBasicViewController;

// The "Security Settings" sheet of a drop or a collection: who can open the
// item's share link (one row per option the service offers) and when the link
// expires. Its header button saves everything in one request and closes the
// sheet. A second instance is the "Add to collections" sheet, which shows the
// collection editor instead and only closes.
//
// Openers fetch the item's security form first, then call
// setSecuritySettings(), setDrop() and beginSheet() with their own window.
// Both instances live for the rest of the process and are reused. Main thread.
class VeskDropSecurityWindowController : public QObject, public VeskDropSecurityViewItemDelegate
{
    Q_OBJECT

public:
    static VeskDropSecurityWindowController& sharedController();
    static VeskDropSecurityWindowController& sharedCollectionsController();

    bool isCollectionEditor() const { return m_isCollectionEditor; }

    VeskDropSecuritySettingsRef securitySettings() const { return m_securitySettings; }
    void setSecuritySettings(const VeskDropSecuritySettingsRef& settings);
    VSKDropRef drop() const { return m_drop; }
    // Keeps the item and sets the window up for it (rows, expiry, texts).
    void setDrop(const VSKDropRef& drop);

    // Shows the window as a sheet, modal to `parentWindow`'s window only.
    // `onEnd` runs once when the sheet ends (saved, cancelled or closed after
    // a failed save); sheetEnded() is emitted as well.
    void beginSheet(QWidget* parentWindow, std::function<void()> onEnd = {});
    bool isSheetVisible() const;
    // The sheet's window (made on first use).
    QDialog* window();

    // Header button: save when something changed, then close.
    void backButtonClicked();
    // Close without saving (Escape, sign-out).
    void cancelButtonClicked();

    // Whether saving would change anything: `previousOption` is the option
    // in force before the save, `values` those of the chosen row.
    bool hasUnsavedChangesFromOption(const std::optional<QString>& previousOption,
                                     const std::optional<QVariantMap>& values) const;

    // The message line.
    void clearMessage();
    void setErrorMessage(const QString& message);
    void setInfoMessage(const QString& message);
    QString message() const;

    QList<VeskDropSecurityOptionViewController*> optionControllers() const;
    VeskExpirationBasicViewController* expirationBasicController() const { return m_basic; }
    VeskExpirationAdvancedViewController* expirationAdvancedController() const { return m_advanced; }
    // The collection editor of the "Add to collections" mode (none otherwise).
    VeskCollectionEditor* collectionEditor() const { return m_collectionEditor; }
    // The busy overlay is up (between sending and the answer).
    bool isAnimating() const;
    // The retention notice, empty when none is shown.
    QString retentionText() const;

    // VeskDropSecurityViewItemDelegate
    void itemControllerDidSendError(QObject* item, const QString& message) override;
    void itemControllerDidClearError() override;
    void itemControllerDidChangeRadiobutton(VeskDropSecurityOptionViewController* item,
                                            bool checked) override;
    void setPasswordClicked() override;
    void showAdvancedExpirationView() override;
    void hideAdvancedExpirationView() override;

signals:
    void sheetEnded();

private:
    explicit VeskDropSecurityWindowController(bool isCollectionEditor);
    ~VeskDropSecurityWindowController() override;

    void awakeFromNib();
    void setupView();
    void setupRetention();
    void updateOptionViewControllers();
    void removeOptionsViewController();
    void startAnimating();
    void stopAnimating();
    void closeUpgradeWindow();
    void endSheet(int delayMs);

    const bool m_isCollectionEditor;
    VeskDropSecuritySettingsRef m_securitySettings;
    VSKDropRef m_drop;
    QPointer<VeskDropSecurityWindow> m_window;
    QList<QPointer<VeskDropSecurityOptionViewController>> m_optionControllers;
    VeskExpirationBasicViewController* m_basic = nullptr;
    VeskExpirationAdvancedViewController* m_advanced = nullptr;
    VeskCollectionEditor* m_collectionEditor = nullptr;
    std::function<void()> m_onEnd;
    bool m_ending = false;
};
