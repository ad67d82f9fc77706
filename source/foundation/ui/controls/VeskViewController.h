#pragma once

#include "foundation/ui/controls/VeskErrorView.h"

#include <QPointer>
#include <QWidget>

// The base of the view controllers of the main window and its panels. The
// controller is its own view. It keeps a weak link to the window controller
// that shows it and shows at most one error banner across the top of its
// window: a new banner first sends the old one out.
class VeskViewController : public QWidget
{
    Q_OBJECT

public:
    explicit VeskViewController(QWidget* parent = nullptr);
    ~VeskViewController() override;

    QObject* windowController() const { return m_windowController; }
    void setWindowController(QObject* controller) { m_windowController = controller; }

    // The banner last shown, or null once it has gone away.
    VeskErrorView* errorView() const { return m_errorView; }

    // Shows a banner without button for the message.
    void displayError(const QString& message);
    // Takes the banner and shows it in this view's window. A view without a
    // shown window presents nothing but keeps the banner.
    void displayErrorView(VeskErrorView* errorView);
    void dismissError();

    // The window the banners are shown in, or null when the view is not in
    // a shown window.
    QWidget* bannerHost() const;

    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}
    virtual void viewDidDisappear() {}

private:
    QPointer<QObject> m_windowController;
    QPointer<VeskErrorView> m_errorView;
};
