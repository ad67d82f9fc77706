#pragma once

#include "capture/ScreenshotSelectionOption.h"

#include <QObject>
#include <QPointer>

class KivraSelectionView;
class QWidget;

// Builds and prepares the HUD of a selection overlay: which hints, buttons and
// segment show for the option, and whether it is a screenshot (with the settings
// button and the mode switch) or a recording selection. Set the option and the
// kind before asking for the view.
class KivraSelectionViewController : public QObject
{
    Q_OBJECT
public:
    static QString nibFileName() { return QStringLiteral("KivraSelectionViewController"); }

    explicit KivraSelectionViewController(QObject* parent = nullptr);
    ~KivraSelectionViewController() override;

    void setSelectionOption(unsigned option) { m_selectionOption = option; }
    unsigned selectionOption() const { return m_selectionOption; }
    // A recording's selection (false) shows neither the screenshot settings
    // nor the screenshot mode switch; a loaded view follows at once.
    void setIsScreenshot(bool isScreenshot);
    bool isScreenshot() const { return m_isScreenshot; }

    // Builds the view on first use (and prepares it); the caller takes it as a
    // child. Null when it could not be built.
    KivraSelectionView* view(QWidget* parent = nullptr);
    bool isViewLoaded() const { return m_view != nullptr; }
    // Every part the preparation needs is there.
    bool isUILoaded() const;
    void hideLastSelection();
    void viewDidLoad();

private:
    QPointer<KivraSelectionView> m_view;
    unsigned m_selectionOption = ScreenshotSelectionArea;
    bool m_isScreenshot = true;
};
