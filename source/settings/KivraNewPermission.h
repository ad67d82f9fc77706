#pragma once

#include <QPointer>
#include <QWidget>

#include "settings/GIFView.h"
class QLabel;
class QPushButton;
class QToolButton;

// The screen that asks the user to grant screen recording again: the
// screen-recording row (which asks for it), an animation of the steps when the
// application carries one, the steps, and in the restricted form (the
// permission stays refused although Kivra is listed) a button that quits
// Kivra. The close button in the corner stores "permissionsSkiped" and asks
// for the window to be hidden. 480 wide.
class KivraNewPermission : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Width = 480;
    static constexpr int CloseSymbolSide = 24;
    static constexpr int AnimationWidth = 448;
    static inline const QString SkippedKey = QStringLiteral("permissionsSkiped");
    static inline const QString Explanation = QStringLiteral(
        "In order to keep providing reliable recordings, you need to re-accept Kivra's permissions");
    static inline const QString RestrictedExplanation =
        QStringLiteral("Kivra is already listed in Screen Recording permissions, but it shows the restricted "
                       "alert. Please remove Kivra from the list, then add it again.");

    explicit KivraNewPermission(bool isRestricted, QWidget* parent = nullptr);

    bool isRestricted() const { return m_isRestricted; }
    // Switches between the two forms at once.
    void setIsRestricted(bool isRestricted);

    QLabel* explanationLabel() const { return m_explanation; }
    QPushButton* screenRecordingRow() const { return m_row; }
    // Whether the row shows screen recording as granted.
    bool showsScreenRecordingGranted() const;
    // The animation; null when the application carries none or it is unreadable.
    GIFView* animation() const { return m_animation; }
    QPushButton* quitButton() const { return m_quitButton; }
    QToolButton* closeButton() const { return m_closeButton; }

Q_SIGNALS:
    // The close button was pressed ("permissionsSkiped" is stored by then).
    void skipped();
    // "Quit Kivra" was pressed.
    void quitRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyState();
    void refreshScreenRecordingStatus();
    void skipPermissions();
    void requestScreenRecordingPermission();
    void openScreenRecordingSettings();
    QWidget* makeRow();
    void addAnimation(class QVBoxLayout* layout);

    bool m_isRestricted;
    QLabel* m_explanation = nullptr;
    QPushButton* m_row = nullptr;
    QLabel* m_rowStatus = nullptr;
    QPointer<GIFView> m_animation;
    QPushButton* m_quitButton = nullptr;
    QToolButton* m_closeButton = nullptr;
};
